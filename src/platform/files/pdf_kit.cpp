/*
 * Lays out and paints paged documents in two passes. PagedDocument collects blocks, spaces and
 * tables in order; plan() measures them with a Canvas over a throwaway PDF, hands the heights to
 * planPages and keeps the resulting placements. toPdf() and paintOn() then walk those placements
 * with a Canvas over the real device. Canvas turns points into device units, and Table computes
 * its column widths and row heights in layout() before it can be painted. Measuring and painting
 * have to use the same fonts and widths, or text would wrap differently from the space kept for
 * it.
 */
#include "platform/files/pdf_kit.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QPageLayout>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "utils/page_plan.h"

// Resources of a static library are registered by hand.
static void registerPdfFonts() { Q_INIT_RESOURCE(pdf_fonts); }

namespace tallyvo::pdf {

namespace {
// Device units per point: 720 dpi keeps text placement and measurement
// precise while fonts keep their point sizes.
constexpr int kResolution = 720;
constexpr double kUnitsPerPoint = kResolution / 72.0;
}  // namespace

QString devanagariFamily() {
    // Loaded by the first call and kept by the static; a throw leaves the static unset, so the
    // next call tries again.
    static const QString family = [] {
        registerPdfFonts();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NotoSansDevanagari-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw std::runtime_error("The invoice font could not be loaded");
        return families.front();
    }();
    return family;
}

QString devanagariBoldFamily() {
    static const QString family = [] {
        const QString regular = devanagariFamily();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NotoSansDevanagari-Bold.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // The bold face is later reached through the regular family's name plus a bold weight, so
        // a file reporting another name could not be found that way and counts as a failed load.
        if (families.isEmpty() || families.front() != regular)
            throw std::runtime_error("The bold statement font could not be loaded");
        return regular;
    }();
    return family;
}

// ---- Canvas ----

Canvas::Canvas(QPainter& painter, double unitsPerPoint, QString family, QString boldFamily, bool boldWeight)
    : painter_(painter),
      k_(unitsPerPoint),
      family_(std::move(family)),
      boldFamily_(std::move(boldFamily)),
      boldWeight_(boldWeight) {}

QFont Canvas::font(const Style& s) const {
    QFont f(s.bold ? boldFamily_ : family_);
    if (s.bold && boldWeight_) f.setWeight(QFont::Bold);
    f.setPointSizeF(s.size);
    f.setKerning(true);
    return f;
}

double Canvas::textWidth(const Style& s, const QString& text) const {
    return QFontMetricsF(font(s), painter_.device()).horizontalAdvance(text) / k_;
}

double Canvas::textHeight(const Style& s, const QString& text, double width) const {
    const QFontMetricsF fm(font(s), painter_.device());
    // The 1e7 height leaves the wrapped text unbounded downwards, the width is kept at one unit or
    // more, and empty text is measured as a space so that an empty cell still takes a line.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, width * k_), 1e7), Qt::TextWordWrap | Qt::AlignLeft,
                                     text.isEmpty() ? QStringLiteral(" ") : text);
    return r.height() / k_;
}

// Lays out just the first line, at the real wrap width, because the words that fit on it decide
// which faces it uses and so how tall its ascent is.
double Canvas::firstAscent(const Style& s, const QString& text, double width) const {
    QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font(s), painter_.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(std::max(1.0, width * k_));
    layout.endLayout();
    return line.isValid() ? line.ascent() / k_ : 0.0;
}

double Canvas::lineHeight(const Style& s) const { return QFontMetricsF(font(s), painter_.device()).height() / k_; }

double Canvas::lineSpacing(const Style& s) const {
    return QFontMetricsF(font(s), painter_.device()).lineSpacing() / k_;
}

QRectF Canvas::dev(const QRectF& r) const { return QRectF(r.x() * k_, r.y() * k_, r.width() * k_, r.height() * k_); }
QPointF Canvas::dev(QPointF p) const { return QPointF(p.x() * k_, p.y() * k_); }

void Canvas::text(const QRectF& rect, int flags, const Style& s, const QString& text) {
    painter_.setFont(font(s));
    painter_.setPen(s.color);
    painter_.drawText(dev(rect), flags, text);
}

void Canvas::box(const QRectF& rect, const QColor& fill, const QColor& border, double borderWidth, double radius) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setBrush(fill.alpha() == 0 ? QBrush(Qt::NoBrush) : QBrush(fill));
    if (borderWidth > 0 && border.alpha() != 0) {
        QPen pen(border);
        pen.setWidthF(borderWidth * k_);
        painter_.setPen(pen);
    } else {
        painter_.setPen(Qt::NoPen);
    }
    const QRectF r = dev(rect);
    if (radius > 0) painter_.drawRoundedRect(r, radius * k_, radius * k_);
    else painter_.drawRect(r);
    painter_.restore();
}

void Canvas::line(QPointF a, QPointF b, double width, const QColor& color) {
    painter_.save();
    QPen pen(color);
    pen.setWidthF(width * k_);
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(dev(a), dev(b));
    painter_.restore();
}

// Replaces the clip in force instead of narrowing it, which lets paintPages go from a row's piece
// back to the whole body with one call.
void Canvas::setClip(const QRectF& rect) { painter_.setClipRect(dev(rect)); }
void Canvas::clearClip() { painter_.setClipping(false); }

double stackHeight(Canvas& c, const std::vector<Line>& lines) {
    double h = 0;
    for (const auto& l : lines) h += c.lineHeight(l.style) + l.gapAfter;
    return h;
}

void paintStack(Canvas& c, const QRectF& rect, int align, const std::vector<Line>& lines) {
    double y = rect.top();
    for (const auto& l : lines) {
        const double h = c.lineHeight(l.style);
        c.text(QRectF(rect.left(), y, rect.width(), h), align, l.style, l.text);
        y += h + l.gapAfter;
    }
}

// ---- Table ----

Table::Table(std::vector<Column> columns, Look look) : columns_(std::move(columns)), look_(look) {}

// Short rows are filled with empty cells because layout() and paintCells() index a cell for each
// column; cells beyond the last column are kept but neither measured nor drawn.
void Table::addRow(QStringList cells) {
    while (cells.size() < static_cast<qsizetype>(columns_.size())) cells.append(QString());
    rows_.push_back(std::move(cells));
}

// Sets widths_ first, since the row heights depend on where text wraps at those widths. Painting
// reads widths_ too, so this has to run after the last addRow() and before the table is painted.
void Table::layout(Canvas& c, double width) {
    const std::size_t n = columns_.size();
    widths_.assign(n, 0.0);
    // What a cell loses across: padding and half a grid line at both sides, 2 * 3 + 1 = 7 pt with
    // the default look. rowHeight adds the same amount to the text's height.
    const double pad = 2 * look_.padding + look_.gridWidth;
    double fixed = 0.0, flexSum = 0.0;
    std::vector<double> natural(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double w = c.textWidth(look_.heading, columns_[i].heading);
        for (const auto& r : rows_) w = std::max(w, c.textWidth(look_.body, r[static_cast<qsizetype>(i)]));
        natural[i] = w + pad + 1.5;  // slack: measuring and drawing may differ by a hair
        if (columns_[i].flex > 0) flexSum += columns_[i].flex;
        else fixed += natural[i];
    }
    if (flexSum > 0) {
        // Content-sized columns first; the flexible ones share what is left
        // (they squeeze the others when that would leave them nothing).
        double rest = width - fixed;
        double scale = 1.0;
        const double minFlex = 40.0;
        // With width 500 and content columns asking 480, 20 is left, so they shrink by 460 / 480
        // to 460 and the flexible ones share 40. At a width of 40 or less the content columns get
        // nothing.
        if (rest < minFlex) {
            scale = fixed > 0 ? std::max(0.0, (width - minFlex)) / fixed : 1.0;
            rest = width - fixed * scale;
        }
        for (std::size_t i = 0; i < n; ++i)
            widths_[i] = columns_[i].flex > 0 ? rest * columns_[i].flex / flexSum : natural[i] * scale;
    } else {
        // No flexible column: the natural widths are stretched or squeezed to fill the width.
        // Columns of 100 and 150 in 500 are scaled by 2 to 200 and 300.
        double total = 0.0;
        for (double w : natural) total += w;
        const double scale = total > 0 ? width / total : 1.0;
        for (std::size_t i = 0; i < n; ++i) widths_[i] = natural[i] * scale;
    }

    auto rowHeight = [&](const QStringList& cells, const Style& s) {
        double h = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double inner = std::max(1.0, widths_[i] - pad);
            h = std::max(h, c.textHeight(s, cells[static_cast<qsizetype>(i)], inner));
        }
        return std::max(look_.minRowHeight, h + pad);
    };
    QStringList headings;
    for (const auto& col : columns_) headings.append(col.heading);
    headingHeight_ = rowHeight(headings, look_.heading);
    lineLead_ = look_.padding + look_.gridWidth / 2;
    linePitch_ = c.lineSpacing(look_.body);
    rowHeights_.clear();
    for (const auto& r : rows_) rowHeights_.push_back(rowHeight(r, look_.body));
}

void Table::paintCells(Canvas& c, const QRectF& rect, const QStringList& cells, const Style& s, const QColor& fill,
                       Qt::Alignment align) {
    if (fill.alpha() != 0) c.box(rect, fill);
    const double half = look_.gridWidth / 2;
    const double pad = look_.padding + half;
    // One baseline for the row's first lines, whichever faces their texts use.
    std::vector<double> ascents(columns_.size(), 0.0);
    double rowAscent = 0.0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The same inner width as in layout(): 2 * (3 + 0.5) is its 7 pt, so the text wraps here
        // as it was measured.
        ascents[i] = c.firstAscent(s, cells[static_cast<qsizetype>(i)], std::max(1.0, widths_[i] - 2 * pad));
        rowAscent = std::max(rowAscent, ascents[i]);
    }
    double x = rect.left();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const QRectF cell(x, rect.top(), widths_[i], rect.height());
        // A cell whose first line has a smaller ascent starts lower: with ascents of 8 and 6 the
        // second cell moves down 2 and the baselines meet.
        const QRectF inner = cell.adjusted(pad, pad + rowAscent - ascents[i], -pad, -pad);
        const Qt::Alignment a = align ? align : columns_[i].align;
        c.text(inner, static_cast<int>(a | Qt::AlignTop) | Qt::TextWordWrap, s,
               cells[static_cast<qsizetype>(i)]);
        x += widths_[i];
    }
    if (look_.gridWidth > 0) {
        // Each row draws its own box, so a row continued on a new page
        // under a repeated heading is closed on every side.
        x = rect.left();
        c.line({rect.left(), rect.top()}, {rect.right(), rect.top()}, look_.gridWidth, look_.gridColor);
        c.line({rect.left(), rect.bottom()}, {rect.right(), rect.bottom()}, look_.gridWidth, look_.gridColor);
        // Vertical lines run half a grid line past both ends, so the corners are filled even
        // though the caps are flat.
        c.line({x, rect.top() - half}, {x, rect.bottom() + half}, look_.gridWidth, look_.gridColor);
        for (double w : widths_) {
            x += w;
            c.line({x, rect.top() - half}, {x, rect.bottom() + half}, look_.gridWidth, look_.gridColor);
        }
    }
}

void Table::paintHeading(Canvas& c, const QRectF& rect) {
    QStringList headings;
    for (const auto& col : columns_) headings.append(col.heading);
    paintCells(c, rect, headings, look_.heading, look_.headingFill, look_.headingAlign);
}

void Table::paintRow(Canvas& c, std::size_t row, const QRectF& rect) {
    paintCells(c, rect, rows_.at(row), look_.body, Qt::transparent, {});
}

// ---- PagedDocument ----

PagedDocument::PagedDocument(QPageSize size, double marginPt, QString family, QString boldFamily)
    : size_(std::move(size)), margin_(marginPt), family_(std::move(family)), boldFamily_(std::move(boldFamily)) {}

// planWith tests an item for a block, then for a table, and treats the rest as space, so a null
// block or table becomes a space of 0 pt.
void PagedDocument::addBlock(std::unique_ptr<Block> block) {
    Item it;
    it.block = std::move(block);
    items_.push_back(std::move(it));
}

void PagedDocument::addSpace(double pt) {
    Item it;
    it.space = pt;
    items_.push_back(std::move(it));
}

// The table is shared, not copied, and its rows are read when planning; rows added after that have
// no place on the pages.
void PagedDocument::addTable(std::shared_ptr<Table> table) {
    Item it;
    it.table = std::move(table);
    items_.push_back(std::move(it));
}

void PagedDocument::planWith(Canvas& canvas) {
    const QSizeF paper = size_.size(QPageSize::Point);
    const double width = paper.width() - 2 * margin_;
    auto bandHeight = [&](const PageBand& band) {
        if (!band) return 0.0;
        // Measured as page 1 of 1, and that height is kept for all pages, so a band must not grow
        // with its page number.
        return band(1, 1)->height(canvas, width);
    };
    headerH_ = bandHeight(header_);
    footerH_ = bandHeight(footer_);
    // A4 is 842 pt high: with a margin of 36, a header of 60 and a footer of 20 the body gets 842
    // - 72 - 80 = 690.
    bodyH_ = std::max(1.0, paper.height() - 2 * margin_ - headerH_ - footerH_);

    // One flow entry per item, in the same order, because paintPages uses a placement's item
    // number as an index into items_.
    std::vector<FlowItem> flow;
    for (Item& it : items_) {
        if (it.block) {
            flow.push_back(FlowItem::block(it.block->height(canvas, width)));
        } else if (it.table) {
            it.table->layout(canvas, width);
            flow.push_back(FlowItem::table(it.table->headingHeight(), it.table->rowHeights(), it.table->lineLead(),
                                           it.table->linePitch()));
        } else {
            flow.push_back(FlowItem::space(it.space));
        }
    }
    pages_ = planPages(flow, bodyH_);
    pageCount_ = static_cast<int>(pages_.size());
    planned_ = true;
}

// The scratch PDF gives the fonts a 720 dpi device to be measured on, and its bytes are dropped.
// Content, bands and setBoldWeight have to be set before this runs, as later changes do not alter
// the measured heights.
void PagedDocument::plan() {
    if (planned_) return;
    // Measured as in a PDF, whatever device the pages are painted on later.
    QByteArray scratch;
    QBuffer buffer(&scratch);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(size_, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("The document could not be measured");
    Canvas canvas(painter, kUnitsPerPoint, family_, boldFamily_, boldWeight_);
    planWith(canvas);
    painter.end();
}

void PagedDocument::paintPages(QPagedPaintDevice& device, Canvas& canvas) {
    const QSizeF paper = size_.size(QPageSize::Point);
    const double width = paper.width() - 2 * margin_;
    const double bodyTop = margin_ + headerH_;
    // The clip leaves room for the outer grid lines at the body's sides.
    const QRectF body(margin_ - 1, bodyTop, width + 2, bodyH_);
    for (int p = 0; p < pageCount_; ++p) {
        // Starting the painter already opened the first page, so a new one is asked for from the
        // second on.
        if (p > 0 && !device.newPage()) throw std::runtime_error("A new page could not be started");
        if (header_) header_(p + 1, pageCount_)->paint(canvas, QRectF(margin_, margin_, width, headerH_));
        if (footer_)
            footer_(p + 1, pageCount_)
                ->paint(canvas, QRectF(margin_, paper.height() - margin_ - footerH_, width, footerH_));
        canvas.setClip(body);
        for (const Placement& pl : pages_[static_cast<std::size_t>(p)]) {
            Item& it = items_[pl.item];
            const QRectF rect(margin_, bodyTop + pl.y, width, pl.height);
            if (it.block) {
                it.block->paint(canvas, rect);
            } else if (it.table && pl.row == Placement::kHeading) {
                it.table->paintHeading(canvas, rect);
            } else if (it.table) {
                // A row on several pages: the whole row, shifted up by what
                // earlier pages hold, seen through this page's piece.
                const auto row = static_cast<std::size_t>(pl.row);
                const double full = it.table->rowHeights()[row];
                // A row of 900 pt split into 600 and 300: the first piece is caught by its height,
                // the second by its offset of 600. The small tolerance keeps rounding from making
                // a whole row look split.
                const bool piece = pl.offset > 0 || pl.height < full - 1e-6;
                if (piece) canvas.setClip(rect);
                // For that second piece the row starts 600 above the rect, so its last 300 fall
                // inside the clip.
                it.table->paintRow(canvas, row, QRectF(margin_, rect.top() - pl.offset, width, full));
                if (piece) canvas.setClip(body);
            }
        }
        // The next page's header and footer lie outside the body and would be cut off by its clip.
        canvas.clearClip();
    }
}

void PagedDocument::paintOn(QPagedPaintDevice& device) {
    plan();
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("The printer could not be started");
    // Our pages, scaled down (or up) to the paper the device was given.
    const QSizeF ours = size_.size(QPageSize::Point);
    const QSizeF paper = device.pageLayout().fullRectPoints().size();
    // The smaller ratio keeps the page whole: A4 (595 x 842) on Letter (612 x 792) gives min(1.03,
    // 0.94) = 0.94. A device that reports no paper size gets no scaling.
    const double scale = paper.isEmpty() ? 1.0 : std::min(paper.width() / ours.width(), paper.height() / ours.height());
    const double k = device.logicalDpiX() / 72.0;
    if (std::abs(scale - 1.0) > 1e-3) painter.scale(scale, scale);
    Canvas canvas(painter, k, family_, boldFamily_, boldWeight_);
    paintPages(device, canvas);
    if (!painter.end()) throw std::runtime_error("The printer could not finish the document");
}

QByteArray PagedDocument::toPdf(const QString& title) {
    plan();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tallyvo"));
    // The kit places everything itself, from the paper's corner.
    writer.setPageLayout(QPageLayout(size_, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("The PDF could not be started");
    Canvas canvas(painter, kUnitsPerPoint, family_, boldFamily_, boldWeight_);
    paintPages(writer, canvas);
    // Ending the painter writes the rest of the file into the buffer, so bytes is complete only
    // after this.
    if (!painter.end()) throw std::runtime_error("The PDF could not be finished");
    return bytes;
}

}  // namespace tallyvo::pdf
