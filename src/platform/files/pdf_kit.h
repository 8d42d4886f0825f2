#pragma once
// A small paged-layout kit for PDF documents (invoices, statements) painted
// with QPainter: a header and a footer on every page, body blocks that move
// whole to the next page, tables that break between rows and repeat their
// heading row, and "Page X of Y" known up front because a planning pass
// (utils/page_plan.h) places everything before the first page is drawn.
//
// Everything here is measured in PDF points (1/72 inch); the canvas turns
// points into device units. Needs a QGuiApplication (fonts).

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tallyvo::pdf {

// The built-in Noto Sans Devanagari face (Latin and Devanagari), registered
// on first use; its family name. Raises std::runtime_error when the font
// cannot be loaded.
QString devanagariFamily();

struct Style {
    double size = 10.0;  // points
    bool bold = false;   // drawn with the canvas's bold family
    QColor color = Qt::black;
};

class Canvas {
public:
    Canvas(QPainter& painter, double unitsPerPoint, QString family, QString boldFamily);

    QFont font(const Style& s) const;
    // One line of text, in points.
    double textWidth(const Style& s, const QString& text) const;
    // Height of the text wrapped at `width` points.
    double textHeight(const Style& s, const QString& text, double width) const;
    double lineHeight(const Style& s) const;

    void text(const QRectF& rect, int flags, const Style& s, const QString& text);
    void box(const QRectF& rect, const QColor& fill, const QColor& border = Qt::transparent, double borderWidth = 0,
             double radius = 0);
    void line(QPointF a, QPointF b, double width, const QColor& color);
    void setClip(const QRectF& rect);
    void clearClip();

    QPainter& painter() { return painter_; }

private:
    QRectF dev(const QRectF& r) const;
    QPointF dev(QPointF p) const;

    QPainter& painter_;
    double k_;
    QString family_;
    QString boldFamily_;
};

// A piece of the body: measured at a width, then painted into its rect.
class Block {
public:
    virtual ~Block() = default;
    virtual double height(Canvas& c, double width) = 0;
    virtual void paint(Canvas& c, const QRectF& rect) = 0;
};

// A block made of two functions.
class FnBlock final : public Block {
public:
    using Measure = std::function<double(Canvas&, double)>;
    using Paint = std::function<void(Canvas&, const QRectF&)>;
    FnBlock(Measure m, Paint p) : measure_(std::move(m)), paint_(std::move(p)) {}
    double height(Canvas& c, double width) override { return measure_(c, width); }
    void paint(Canvas& c, const QRectF& rect) override { paint_(c, rect); }

private:
    Measure measure_;
    Paint paint_;
};

// A table of word-wrapped text cells with a grid and a heading row.
class Table {
public:
    struct Column {
        QString heading;
        Qt::Alignment align = Qt::AlignLeft;
        // 0: as wide as its widest text asks; above 0: a share of the width
        // the content-sized columns leave.
        double flex = 0.0;
    };
    struct Look {
        Style heading{7, true, Qt::white};
        QColor headingFill{0x0D, 0x47, 0xA1};
        Style body{8, false, Qt::black};
        double padding = 3.0;
        double gridWidth = 1.0;
        QColor gridColor = Qt::black;
        double minRowHeight = 0.0;
    };

    Table(std::vector<Column> columns, Look look);
    void addRow(QStringList cells);
    std::size_t rowCount() const { return rows_.size(); }

    // Column widths for the full width; then heights of the heading and rows.
    void layout(Canvas& c, double width);
    double headingHeight() const { return headingHeight_; }
    const std::vector<double>& rowHeights() const { return rowHeights_; }
    void paintHeading(Canvas& c, const QRectF& rect);
    void paintRow(Canvas& c, std::size_t row, const QRectF& rect);

private:
    void paintCells(Canvas& c, const QRectF& rect, const QStringList& cells, const Style& s, const QColor& fill);

    std::vector<Column> columns_;
    Look look_;
    std::vector<QStringList> rows_;
    std::vector<double> widths_;
    double headingHeight_ = 0.0;
    std::vector<double> rowHeights_;
};

// Header and footer are painted on every page with the page number (from 1)
// and the page count; their height is measured once.
using PageBand = std::function<std::unique_ptr<Block>(int page, int pageCount)>;

class PagedDocument {
public:
    PagedDocument(QPageSize size, double marginPt, QString family, QString boldFamily);

    void setHeader(PageBand header) { header_ = std::move(header); }
    void setFooter(PageBand footer) { footer_ = std::move(footer); }
    void addBlock(std::unique_ptr<Block> block);
    void addSpace(double pt);
    void addTable(std::shared_ptr<Table> table);

    // Plans, then paints every page; the finished PDF.
    QByteArray toPdf(const QString& title);
    int pageCount() const { return pageCount_; }

private:
    struct Item {
        std::unique_ptr<Block> block;
        double space = 0.0;
        std::shared_ptr<Table> table;
    };

    QPageSize size_;
    double margin_;
    QString family_;
    QString boldFamily_;
    PageBand header_;
    PageBand footer_;
    std::vector<Item> items_;
    int pageCount_ = 0;
};

}  // namespace tallyvo::pdf
