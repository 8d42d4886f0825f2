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
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "utils/page_plan.h"

namespace tallyvo::pdf {

// The built-in Noto Sans Devanagari face (Latin and Devanagari), registered
// on first use; its family name. Raises std::runtime_error when the font
// cannot be loaded.
QString devanagariFamily();
// The same family with its bold face registered too (documents that ask for
// real bold through PagedDocument::setBoldWeight).
QString devanagariBoldFamily();

struct Style {
    double size = 10.0;  // points
    bool bold = false;   // drawn with the canvas's bold family
    QColor color = Qt::black;
};

class Canvas {
public:
    // `boldWeight`: bold text asks the family for its bold face (else bold
    // is only the choice of `boldFamily`).
    Canvas(QPainter& painter, double unitsPerPoint, QString family, QString boldFamily, bool boldWeight = false);

    QFont font(const Style& s) const;
    // One line of text, in points.
    double textWidth(const Style& s, const QString& text) const;
    // Height of the text wrapped at `width` points.
    double textHeight(const Style& s, const QString& text, double width) const;
    double lineHeight(const Style& s) const;
    // Distance between the baselines of wrapped lines.
    double lineSpacing(const Style& s) const;
    // Top of the first line to its baseline, wrapped at `width` points. Text
    // in the Devanagari face alone (digits, "-") sits higher than text that
    // falls back to another face for Latin letters.
    double firstAscent(const Style& s, const QString& text, double width) const;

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
    bool boldWeight_;
};

// A piece of the body: measured at a width, then painted into its rect.
class Block {
public:
    virtual ~Block() = default;
    virtual double height(Canvas& c, double width) = 0;
    virtual void paint(Canvas& c, const QRectF& rect) = 0;
};

// A stack of single lines with gaps, measured and painted the same way.
struct Line {
    QString text;
    Style style;
    double gapAfter = 0.0;
};
double stackHeight(Canvas& c, const std::vector<Line>& lines);
void paintStack(Canvas& c, const QRectF& rect, int align, const std::vector<Line>& lines);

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
        Qt::Alignment headingAlign{};  // none: each column's own
    };

    Table(std::vector<Column> columns, Look look);
    void addRow(QStringList cells);
    std::size_t rowCount() const { return rows_.size(); }

    // Column widths for the full width; then heights of the heading and rows.
    void layout(Canvas& c, double width);
    double headingHeight() const { return headingHeight_; }
    const std::vector<double>& rowHeights() const { return rowHeights_; }
    // A row taller than a page breaks between its lines: after the lead, in
    // steps of the pitch.
    double lineLead() const { return lineLead_; }
    double linePitch() const { return linePitch_; }
    void paintHeading(Canvas& c, const QRectF& rect);
    void paintRow(Canvas& c, std::size_t row, const QRectF& rect);

private:
    void paintCells(Canvas& c, const QRectF& rect, const QStringList& cells, const Style& s, const QColor& fill,
                    Qt::Alignment align);

    std::vector<Column> columns_;
    Look look_;
    std::vector<QStringList> rows_;
    std::vector<double> widths_;
    double headingHeight_ = 0.0;
    std::vector<double> rowHeights_;
    double lineLead_ = 0.0;
    double linePitch_ = 0.0;
};

// Header and footer are painted on every page with the page number (from 1)
// and the page count; their height is measured once.
using PageBand = std::function<std::unique_ptr<Block>(int page, int pageCount)>;

// Planned once (measured as for a PDF), then painted into PDF bytes or onto
// any paged device, such as a printer, from the same plan.
class PagedDocument {
public:
    PagedDocument(QPageSize size, double marginPt, QString family, QString boldFamily);
    void setBoldWeight(bool on) { boldWeight_ = on; }

    void setHeader(PageBand header) { header_ = std::move(header); }
    void setFooter(PageBand footer) { footer_ = std::move(footer); }
    void addBlock(std::unique_ptr<Block> block);
    void addSpace(double pt);
    void addTable(std::shared_ptr<Table> table);

    // Places everything; later calls keep the first plan. Raises
    // std::runtime_error when nothing can be measured.
    void plan();
    // Plans when not yet planned, then paints every page; the finished PDF.
    QByteArray toPdf(const QString& title);
    // Paints the planned pages onto a device whose page is laid out from the
    // paper's corner (a printer in full-page mode); a paper of another size
    // gets the pages scaled to fit. Raises std::runtime_error on failure.
    void paintOn(QPagedPaintDevice& device);
    int pageCount() const { return pageCount_; }
    const QPageSize& pageSize() const { return size_; }

private:
    void planWith(Canvas& canvas);
    void paintPages(QPagedPaintDevice& device, Canvas& canvas);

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
    bool boldWeight_ = false;
    bool planned_ = false;
    PagePlan pages_;
    double headerH_ = 0.0;
    double footerH_ = 0.0;
    double bodyH_ = 0.0;
    int pageCount_ = 0;
};

}  // namespace tallyvo::pdf
