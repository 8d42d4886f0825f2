/*
 * Draws a sale as an A5 PDF and passes the same sale to a separate HTML builder for printing in
 * the browser. The helpers return blocks made of two closures, one that measures a height and one
 * that paints into the rectangle it is given, so a gap changed in one must be changed in the
 * other. The closures copy what they use, since they run after the helper has returned. buildPdf
 * puts the blocks together in reading order, with a header and footer made per page, and savePdf
 * writes the resulting bytes to a file.
 */
#include "services/invoice_service.h"

#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

#include "platform/device/html_opener.h"
#include "platform/files/pdf_kit.h"
#include "utils/debt_settlement.h"
#include "utils/formats.h"
#include "utils/invoice_html.h"
#include "utils/messages.h"

namespace tallyvo {

namespace {

using pdf::Canvas;
using pdf::FnBlock;
using pdf::Line;
using pdf::paintStack;
using pdf::stackHeight;
using pdf::Style;

const QColor kBlue(0x0D, 0x47, 0xA1);
const QColor kGrey(0x61, 0x61, 0x61);
const QColor kFooterGrey(0x75, 0x75, 0x75);
const QColor kBoxFill(0xF5, 0xF5, 0xF5);
const QColor kBoxBorder(0xE0, 0xE0, 0xE0);
const QColor kRule(0xBD, 0xBD, 0xBD);
const QColor kGreen(0x38, 0x8E, 0x3C);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kRed(0xD3, 0x2F, 0x2F);

QString q(const std::string& s) { return QString::fromStdString(s); }
QString money(double v) { return q(fmt::money(v)); }

// Text is anchored to the top of its rectangle, so a block can hand over a rectangle taller than
// the text and still know where the line falls.
constexpr int kLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr int kRight = Qt::AlignRight | Qt::AlignTop;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignTop;

std::unique_ptr<pdf::Block> header(const SalesModel& sale) {
    const QString badge = QStringLiteral("INVOICE / बीजक");
    const Style badgeStyle{10, true, Qt::white};
    const std::vector<Line> meta = {
        {"Invoice #: " + q(sale.invoiceNumber), {8, true}, 0},
        {"Date: " + q(fmt::dateWithBs(sale.saleDate)), {7}, 0},
    };
    const Style firm{11, true, kBlue};
    // Used by both measuring and painting, so the blue rule stays clear of the text. The right
    // column is the badge (its line plus 10 of padding), a gap of 4, then the number and date; the
    // taller of that and the firm name counts.
    auto contentHeight = [=](Canvas& c) {
        const double right = c.lineHeight(badgeStyle) + 10 + 4 + stackHeight(c, meta);
        return std::max(c.lineHeight(firm), right);
    };
    // The 4 + 16 under the content holds the rule, drawn 12 below it: with content 40 high the
    // block takes 60 and the rule lies at 52.
    return std::make_unique<FnBlock>([=](Canvas& c, double) { return contentHeight(c) + 4 + 16; },
                                     [=](Canvas& c, const QRectF& r) {
                                         c.text(r, kLeft, firm, q(kFirmName));
                                         const double bw = c.textWidth(badgeStyle, badge) + 20;
                                         const double bh = c.lineHeight(badgeStyle) + 10;
                                         const QRectF b(r.right() - bw, r.top(), bw, bh);
                                         c.box(b, kBlue, Qt::transparent, 0, 4);
                                         c.text(b, Qt::AlignCenter, badgeStyle, badge);
                                         // The lines start 4 below the badge, the same gap
                                         // contentHeight counts.
                                         paintStack(c, QRectF(r.left(), r.top() + bh + 4, r.width(), r.height()),
                                                    kRight, meta);
                                         const double y = r.top() + contentHeight(c) + 4 + 8;
                                         c.line({r.left(), y}, {r.right(), y}, 1.5, kBlue);
                                     });
}

std::unique_ptr<pdf::Block> footer(int page, int count) {
    const Style s{9, false, kFooterGrey};
    const QString thanks = QStringLiteral("Thank you for your business! / व्यापारको लागि धन्यवाद!");
    const QString pages = QStringLiteral("Page %1 of %2").arg(page).arg(count);
    // The rule sits at 8, halfway down the first 16, and the text starts at 20, which is 16 plus
    // the gap of 4. Both texts share one row, one at each edge.
    return std::make_unique<FnBlock>([=](Canvas& c, double) { return 16 + 4 + c.lineHeight(s); },
                                     [=](Canvas& c, const QRectF& r) {
                                         c.line({r.left(), r.top() + 8}, {r.right(), r.top() + 8}, 1, kBoxBorder);
                                         const QRectF row(r.left(), r.top() + 20, r.width(), c.lineHeight(s));
                                         c.text(row, kLeft, s, thanks);
                                         c.text(row, kRight, s, pages);
                                     });
}

std::unique_ptr<pdf::Block> customerBlock(const SalesModel& sale) {
    std::vector<Line> left = {
        {QStringLiteral("BILL TO / बिल:"), {8, true, kGrey}, 2},
        {q(sale.customerName), {9, true}, 0},
    };
    // The line is added only when there is a Nepali name, so the measured height has no blank row
    // without one.
    if (!sale.customerNameNepali.empty()) left.push_back({q(sale.customerNameNepali), {8, false, kGrey}, 0});
    const std::vector<Line> right = {
        {QStringLiteral("SALESMAN / सेल्सम्यान:"), {8, true, kGrey}, 2},
        {q(sale.salesmanName), {9}, 0},
    };
    // Both stacks are painted over the same full-width rectangle and differ in alignment alone, so
    // the block needs just the height of the taller one.
    return std::make_unique<FnBlock>(
        [=](Canvas& c, double) { return std::max(stackHeight(c, left), stackHeight(c, right)); },
        [=](Canvas& c, const QRectF& r) {
            paintStack(c, r, kLeft, left);
            paintStack(c, r, kRight, right);
        });
}

std::shared_ptr<pdf::Table> itemsTable(const SalesModel& sale) {
    std::vector<pdf::Table::Column> cols = {
        {QStringLiteral("Product / समान"), Qt::AlignLeft, 1.0},
        {QStringLiteral("Qty / संख्या"), Qt::AlignHCenter, 0},
        {QStringLiteral("Unit Price"), Qt::AlignRight, 0},
        {QStringLiteral("Discount"), Qt::AlignRight, 0},
        {QStringLiteral("Total / जम्मा"), Qt::AlignRight, 0},
    };
    auto table = std::make_shared<pdf::Table>(std::move(cols), pdf::Table::Look{});
    for (const auto& l : sale.lineItems) {
        QString name = q(l.productName);
        if (!l.productNameNepali.empty()) name += " / " + q(l.productNameNepali);
        // The discount is an amount for the whole line, not per unit: 3 at 100 with a discount of
        // 20 prints 280. A line without a discount shows a dash instead of a zero amount.
        table->addRow({name, q(fmt::quantityIn(l.quantity, l.sellingUnit)), money(l.unitPrice),
                       l.discount > 0 ? money(l.discount) : QStringLiteral("-"),
                       money(l.quantity * l.unitPrice - l.discount)});
    }
    return table;
}

// The subtotal is taken before discounts: lines of 3 at 100 less 20 and 2 at 50 give a subtotal of
// 400 and a discount of 20. The total is not worked out from these but printed from
// sale.totalAmount, so the three figures agree only if the sale was stored that way.
std::unique_ptr<pdf::Block> totalsBlock(const SalesModel& sale) {
    double subtotal = 0, discount = 0;
    bool anyDiscount = false;
    for (const auto& l : sale.lineItems) {
        subtotal += l.quantity * l.unitPrice;
        discount += l.discount;
        anyDiscount = anyDiscount || l.discount > 0;
    }
    // One printed row. A row with `rule` set carries no text and stands for the line above the
    // total.
    struct Row {
        QString label, value;
        Style style;
        bool rule = false;
    };
    std::vector<Row> rows = {{QStringLiteral("Subtotal"), money(subtotal), {11}}};
    if (anyDiscount) rows.push_back({QStringLiteral("Discount"), "- " + money(discount), {11}});
    rows.push_back({{}, {}, {}, true});
    rows.push_back({QStringLiteral("TOTAL / जम्मा"), money(sale.totalAmount), {10, true}});
    // A rule row is 16 high with its line in the middle; a text row gets 2 above and 2 below its
    // line. The painter relies on the same split when it places text at y + 2 with height h - 4.
    auto rowHeight = [](Canvas& c, const Row& r) { return r.rule ? 16.0 : c.lineHeight(r.style) + 4; };
    return std::make_unique<FnBlock>(
        [=](Canvas& c, double) {
            double h = 0;
            for (const auto& r : rows) h += rowHeight(c, r);
            return h;
        },
        [=](Canvas& c, const QRectF& rect) {
            // The figures keep to a column of at most 180 at the right edge, narrower if the page
            // leaves less room.
            const double w = std::min(180.0, rect.width());
            double y = rect.top();
            const double x = rect.right() - w;
            for (const auto& r : rows) {
                const double h = rowHeight(c, r);
                if (r.rule) {
                    c.line({x, y + 8}, {x + w, y + 8}, 1, kRule);
                } else {
                    const QRectF line(x, y + 2, w, h - 4);
                    c.text(line, kLeft, r.style, r.label);
                    c.text(line, kRight, r.style, r.value);
                }
                y += h;
            }
        });
}

std::unique_ptr<pdf::Block> paymentBox(const SalesModel& sale) {
    const QString status = QString::fromStdString(settlement::statusLabel(sale));
    // The colour hangs on the exact text statusLabel returns: any label other than PAID is shown
    // in orange, so rewording that label there changes the colour here.
    const bool paid = status == QStringLiteral("PAID");
    const Style label{8, true};
    const std::vector<Line> a = {{QStringLiteral("Payment Status / भुक्तानी"), label, 2},
                                 {status, {10, true, paid ? kGreen : kOrange}, 0}};
    const std::vector<Line> b = {{QStringLiteral("Cash Received / नगद"), label, 2},
                                 {money(sale.cashReceived), {10}, 0}};
    // A balance above zero is red; zero or less is green.
    const std::vector<Line> d = {{QStringLiteral("Balance Due / बाँकी"), label, 2},
                                 {money(sale.creditAmount), {10, true, sale.creditAmount > 0 ? kRed : kGreen}, 0}};
    return std::make_unique<FnBlock>(
        [=](Canvas& c, double) { return 16 + std::max({stackHeight(c, a), stackHeight(c, b), stackHeight(c, d)}); },
        [=](Canvas& c, const QRectF& r) {
            c.box(r, kBoxFill, kBoxBorder, 1, 4);
            const QRectF in = r.adjusted(8, 8, -8, -8);
            paintStack(c, in, kLeft, a);
            paintStack(c, in, kCentre, b);
            paintStack(c, in, kRight, d);
        });
}

std::unique_ptr<pdf::Block> notesBlock(const QString& notes) {
    const Style head{10, true};
    const Style body{10, false, kGrey};
    // Unlike the other blocks here, this one needs the width to measure itself, because the notes
    // wrap: a narrower page means more lines and a taller block.
    return std::make_unique<FnBlock>(
        [=](Canvas& c, double w) { return c.lineHeight(head) + 4 + c.textHeight(body, notes, w); },
        [=](Canvas& c, const QRectF& r) {
            c.text(r, kLeft, head, QStringLiteral("Notes:"));
            const double top = c.lineHeight(head) + 4;
            c.text(r.adjusted(0, top, 0, 0), kLeft | Qt::TextWordWrap, body, notes);
        });
}

std::unique_ptr<pdf::Block> signatures() {
    const Style s{10};
    const QString left = QStringLiteral("Customer Signature / ग्राहक हस्ताक्षर");
    const QString right = QStringLiteral("Authorized Signature / अधिकृत हस्ताक्षर");
    return std::make_unique<FnBlock>([=](Canvas& c, double) { return 16 + 4 + c.lineHeight(s); },
                                     [=](Canvas& c, const QRectF& r) {
                                         auto column = [&](const QString& text, bool atRight) {
                                             // The column is at least 100 wide because the signing
                                             // line runs 50 to each side of its middle; a shorter
                                             // caption would otherwise push the line past the page
                                             // edge. A caption 160 wide ending at 400 starts at
                                             // 240, and its line runs from 270 to 370.
                                             const double w = std::max(100.0, c.textWidth(s, text));
                                             const double x = atRight ? r.right() - w : r.left();
                                             const double mid = x + w / 2;
                                             c.line({mid - 50, r.top() + 8}, {mid + 50, r.top() + 8}, 1, Qt::black);
                                             c.text(QRectF(x, r.top() + 20, w, c.lineHeight(s)), kCentre, s, text);
                                         };
                                         column(left, false);
                                         column(right, true);
                                     });
}

}  // namespace

QByteArray InvoiceService::buildPdf(const SalesModel& sale, int* pageCount) {
    const QString family = pdf::devanagariFamily();
    // One face serves as regular and bold: there is no bold file.
    pdf::PagedDocument doc(QPageSize(QPageSize::A5), 20, family, family);
    // The page numbers are ignored, so the header is the same on every page; the footer uses both.
    doc.setHeader([sale](int, int) { return header(sale); });
    doc.setFooter([](int page, int count) { return footer(page, count); });
    doc.addSpace(10);
    doc.addBlock(customerBlock(sale));
    doc.addSpace(10);
    doc.addTable(itemsTable(sale));
    doc.addSpace(8);
    doc.addBlock(totalsBlock(sale));
    doc.addSpace(12);
    doc.addBlock(paymentBox(sale));
    // The gap belongs to the notes, so a sale without them leaves no double space before the
    // signatures.
    if (sale.notes && !sale.notes->empty()) {
        doc.addSpace(8);
        doc.addBlock(notesBlock(q(*sale.notes)));
    }
    doc.addSpace(20);
    doc.addBlock(signatures());
    QByteArray bytes = doc.toPdf("Invoice " + q(sale.invoiceNumber));
    // Asked for after toPdf has run; callers that do not need the count pass null.
    if (pageCount != nullptr) *pageCount = doc.pageCount();
    return bytes;
}

// "INV/24 07" becomes "Invoice_INV_24_07.pdf", and an empty number gives "Invoice_.pdf". Different
// numbers can end up with the same name, such as "A/1" and "A_1", so the name is no key to a sale.
QString InvoiceService::pdfFileName(const std::string& invoiceNumber) {
    QString safe = q(invoiceNumber);
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        // The ranges are spelled out because a general letter test would also let Devanagari
        // letters through.
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return QStringLiteral("Invoice_") + safe.left(80) + QStringLiteral(".pdf");
}

void InvoiceService::savePdf(const SalesModel& sale, const QString& path) {
    // The PDF is built before the file is opened, so a failure while drawing leaves an existing
    // file at the path as it was.
    const QByteArray bytes = buildPdf(sale);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    // QSaveFile writes to a temporary file and puts it in place on commit. After a short write
    // commit is not reached, and the temporary file is dropped when `file` goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// The page comes from invoice_html::build and shares no layout with buildPdf, so a change to the
// invoice's look or wording has to be made in both.
void InvoiceService::generateAndPrint(const SalesModel& sale, LinkOpener& opener) {
    openHtmlInBrowser(QString::fromStdString(invoice_html::build(sale)), q(sale.invoiceNumber), opener);
}

}  // namespace tallyvo
