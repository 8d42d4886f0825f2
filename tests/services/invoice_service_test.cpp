/*
 * Invoices are built from sample sales and judged by what a reader would get: the PDF's text
 * through pdftotext, its look through pdftoppm, its fonts through pdffonts, and the HTML page
 * through the link handed to an opener. These command line tools must be installed. A Qt GUI
 * application must exist before fonts or pages are used, so the fixture and the plain tests call
 * ensureGuiApp first. With TALLYVO_KEEP_RENDER set to a folder, some tests also leave their output
 * there to be looked at.
 */
#include "services/invoice_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/device/recording_link_opener.h"
#include "platform/files/pdf_kit.h"
#include "support/pdf_checks.h"
#include "utils/formats.h"

namespace tallyvo {
namespace {

using pdf_checks::ensureGuiApp;
using pdf_checks::inkProfile;
using pdf_checks::qtDrawn;
// Bound by reference to get shorter names, which a using-declaration cannot give.
const auto& run = pdf_checks::runTool;
const auto& distance = pdf_checks::inkDistance;

// Each line is 2 × 125.5 = 251, so a bill of n lines totals 251n; the PDF test computes its
// expected total from that. The status is partial whatever the count, which the check for
// "PARTIAL" relies on.
SalesModel saleWith(int lines) {
    SalesModel s;
    s.id = "s1";
    s.invoiceNumber = "INV-0042";
    s.saleDate = DateTime::local(2024, 8, 5, 10, 0);
    s.customerName = "Hill View Traders";
    s.customerNameNepali = "हिल भ्यू ट्रेडर्स";
    s.salesmanName = "Hari";
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        SalesLineItem l;
        l.productName = "Product " + std::to_string(i + 1);
        l.productNameNepali = "सामान";
        l.quantity = 2;
        l.unitPrice = 125.5;
        // Written out as a number, so it has to change together with the quantity and price above.
        total += 251;
        s.lineItems.push_back(l);
    }
    s.totalAmount = total;
    s.cashReceived = 100;
    s.creditAmount = total - 100;
    s.paymentStatus = PaymentStatus::partial;
    s.notes = "Deliver before noon";
    return s;
}

class InvoicePdf : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without a folder to write to.
    void SetUp() override {
        ensureGuiApp();
        ASSERT_TRUE(dir_.isValid());
    }
    // Writes the PDF and gives its text as pdftotext reads it.
    QString textOf(const QByteArray& pdf, const QString& name) {
        const QString path = dir_.filePath(name + ".pdf");
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must give
        // a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing flushes the bytes to disk before the other process opens the file. There,
        // "-layout" keeps the columns side by side and "-" sends the text to standard output.
        f.close();
        return run("pdftotext", {"-layout", path, "-"});
    }
    QTemporaryDir dir_;
};

TEST_F(InvoicePdf, PagesAndPageNumbersFollowTheLines) {
    struct Case {
        int lines;
        int pages;
    };
    // An empty bill still takes one page; forty lines run over to a third.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{40, 3}}) {
        SCOPED_TRACE(c.lines);
        int pages = 0;
        const QByteArray pdf = InvoiceService::buildPdf(saleWith(c.lines), &pages);
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(pages, c.pages);
        const QString text = textOf(pdf, QString::number(c.lines));
        EXPECT_EQ(text.count('\f'), c.pages);  // pdftotext ends every page with a form feed
        for (int p = 1; p <= c.pages; ++p)
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(c.pages))) << p;
        EXPECT_EQ(text.count("Invoice #: INV-0042"), c.pages);  // the header on every page
        // The column heading is expected twice on the three pages of the forty-line bill, and once
        // on the others, even with no lines.
        EXPECT_EQ(text.count("Unit Price"), std::max(1, c.pages - (c.lines == 40 ? 1 : 0)));
        // Takes the amount as fmt::money writes it and puts "Rs." in place of its first three
        // characters; forty lines come to 40 × 251 = 10040.
        EXPECT_TRUE(text.contains("Rs." + QString::fromStdString(fmt::money(c.lines * 251.0)).mid(3)));
        EXPECT_TRUE(text.contains("PARTIAL"));
        EXPECT_FALSE(text.contains(QRegularExpression("Discount\\s+- Rs\\.")));  // no discount line
    }
}

TEST_F(InvoicePdf, EveryRowOfALongBillIsPrinted) {
    const QByteArray pdf = InvoiceService::buildPdf(saleWith(40));
    if (qEnvironmentVariableIsSet("TALLYVO_KEEP_RENDER")) {
        QFile keep(qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/invoice-40.pdf");
        if (keep.open(QIODevice::WriteOnly)) keep.write(pdf);
    }
    const QString text = textOf(pdf, "long");
    // The slash after the number matters: without it "Product 1" would also be found in "Product
    // 10".
    for (int i = 1; i <= 40; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("Product %1 /").arg(i))) << i;
}

TEST(InvoiceFileName, HostileNumbersStayInTheFolder) {
    ensureGuiApp();
    EXPECT_EQ(InvoiceService::pdfFileName("INV-0042"), "Invoice_INV-0042.pdf");
    EXPECT_EQ(InvoiceService::pdfFileName("LOCAL-1722830000000"), "Invoice_LOCAL-1722830000000.pdf");
    // Each unsuitable character becomes one underscore, dots included: the six of "../../" give
    // six, after the one that ends "Invoice_".
    EXPECT_EQ(InvoiceService::pdfFileName("../../etc/passwd"), "Invoice_______etc_passwd.pdf");
    EXPECT_EQ(InvoiceService::pdfFileName("C:\\x:y%TEMP%\"q"), "Invoice_C__x_y_TEMP__q.pdf");
    // Eight characters for "Invoice_", at most 80 of the number, four for ".pdf".
    EXPECT_EQ(InvoiceService::pdfFileName(std::string(500, 'a')).size(), 8 + 80 + 4);

    QTemporaryDir dir;
    SalesModel s = saleWith(1);
    s.invoiceNumber = "../../escape";
    const QString path = QDir(dir.path()).filePath(InvoiceService::pdfFileName(s.invoiceNumber));
    InvoiceService::savePdf(s, path);
    // The folder holds this one file, so the dots and slashes of the number did not lead out of
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Invoice_______escape.pdf"});
    // A missing parent folder is not created; the failed save raises.
    EXPECT_THROW(InvoiceService::savePdf(s, dir.filePath("missing/folder/x.pdf")), std::runtime_error);
}

TEST(InvoiceHtmlPrint, OpensAnEscapedPageFromTheTemporaryFolder) {
    ensureGuiApp();
    // Keeps the link instead of starting a browser, so the test can find the page that was
    // written.
    RecordingLinkOpener opener;
    SalesModel s = saleWith(1);
    s.invoiceNumber = "../<x>";
    s.customerName = "<b>Ram</b>";
    InvoiceService::generateAndPrint(s, opener);
    ASSERT_EQ(opener.opened().size(), 1u);
    const QString path = opener.opened()[0].toLocalFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // In "../<x>" the four characters before x become underscores after the one of "invoice_",
    // which makes five; ">" gives one, and one more leads to the rest of the name, left unchecked.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("invoice_____x__"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains("&lt;b&gt;Ram&lt;/b&gt;"));
    EXPECT_FALSE(html.contains("<b>Ram"));
    f.close();
    // The page outlives generateAndPrint, since whatever opens the link reads it later, so the
    // test removes it.
    QFile::remove(path);
}

// Compares pictures, because extracted text can be right while the page shows boxes. The same
// words are drawn by Qt once in the proper face and once as boxes, and the PDF must look like the
// first.
TEST_F(InvoicePdf, DevanagariIsRenderedAsLettersNotBoxes) {
    const QString word = QStringLiteral("बीजक हस्ताक्षर");
    const QString family = pdf::devanagariFamily();
    // One line at 40 pt on a page of its own, rendered by poppler at 72 dpi
    // (1 pixel per point).
    pdf::PagedDocument doc(QPageSize(QSizeF(400, 100), QPageSize::Point), 0, family, family);
    // The first function gives the block's height, here the whole 100 points of the page, and the
    // second draws it.
    doc.addBlock(std::make_unique<pdf::FnBlock>([](pdf::Canvas&, double) { return 100.0; },
                                                [&](pdf::Canvas& c, const QRectF& r) {
                                                    c.text(r, Qt::AlignLeft | Qt::AlignTop, {40}, word);
                                                }));
    const QString pdfPath = dir_.filePath("word.pdf");
    QFile f(pdfPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc.toPdf("word"));
    f.close();
    // "-singlefile" leaves the page number out of the name, so the picture is word.png; at 72 dpi
    // it measures 400 by 100 pixels.
    run("pdftoppm", {"-r", "72", "-png", "-singlefile", pdfPath, dir_.filePath("word")});
    const QImage rendered(dir_.filePath("word.png"));
    ASSERT_FALSE(rendered.isNull());

    QFont good(family);
    good.setPixelSize(40);  // the PDF at 72 dpi: one pixel per point
    QFont boxes(QStringLiteral("DejaVu Sans Mono"));
    // Keeps Qt from borrowing glyphs from another font, so the boxes come from this face or not at
    // all.
    boxes.setStyleStrategy(QFont::NoFontMerging);
    boxes.setPixelSize(40);
    const QImage letters = qtDrawn(good, word, rendered.size());
    // One white square per character of the word stands for a text whose face is missing.
    const QImage tofu = qtDrawn(boxes, QString(word.size(), QChar(0x25A1)), rendered.size());

    const auto r = inkProfile(rendered, 40);
    const double toLetters = distance(r, inkProfile(letters, 40));
    const double toTofu = distance(r, inkProfile(tofu, 40));
    EXPECT_LT(toLetters, 0.35) << "to letters " << toLetters << ", to boxes " << toTofu;
    // Closeness alone could pass by a loose measure, so the boxes must also be more than twice as
    // far: at 0.30 to the letters, they need over 0.60.
    EXPECT_LT(toLetters * 2, toTofu) << "to letters " << toLetters << ", to boxes " << toTofu;
    if (qEnvironmentVariableIsSet("TALLYVO_KEEP_RENDER")) {
        rendered.save(qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/pdf.png");
        letters.save(qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/qt.png");
        tofu.save(qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/tofu.png");
    }

    // And the invoice itself embeds the face.
    const QString invoicePath = dir_.filePath("inv.pdf");
    QFile inv(invoicePath);
    ASSERT_TRUE(inv.open(QIODevice::WriteOnly));
    inv.write(InvoiceService::buildPdf(saleWith(3)));
    inv.close();
    if (qEnvironmentVariableIsSet("TALLYVO_KEEP_RENDER")) {
        // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
        QFile::remove(qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/invoice.pdf");
        QFile::copy(invoicePath, qEnvironmentVariable("TALLYVO_KEEP_RENDER") + "/invoice.pdf");
    }
    // The picture above came from a document built by hand; this ties the face to what buildPdf
    // puts out.
    const QString fonts = run("pdffonts", {invoicePath});
    EXPECT_TRUE(fonts.contains("NotoSansDevanagari")) << fonts.toStdString();
}

TEST_F(InvoicePdf, CellsOfARowShareOneBaselineAndQuantitiesNameTheirUnit) {
    // "600" is drawn in the Devanagari face alone; "Rs.600" takes its
    // letters from another face with a taller line.
    const QString family = pdf::devanagariFamily();
    pdf::Table::Look look;
    look.gridWidth = 0;  // no lines: only the texts' ink counts
    auto table = std::make_shared<pdf::Table>(
        std::vector<pdf::Table::Column>{{QStringLiteral("A"), Qt::AlignLeft, 1.0}, {QStringLiteral("B"), Qt::AlignLeft, 1.0}},
        look);
    table->addRow({QStringLiteral("Rs.600"), QStringLiteral("600")});
    pdf::PagedDocument doc(QPageSize(QSizeF(400, 200), QPageSize::Point), 10, family, family);
    doc.addTable(table);
    const QString pdfPath = dir_.filePath("row.pdf");
    QFile f(pdfPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc.toPdf("row"));
    f.close();
    run("pdftoppm", {"-r", "288", "-png", "-singlefile", pdfPath, dir_.filePath("row")});
    const QImage page(dir_.filePath("row.png"));
    ASSERT_FALSE(page.isNull());
    // The lowest dark pixel of each half below the heading: digits and "Rs." have no descenders.
    auto lowestInk = [&](int fromX, int toX) {
        // Stays -1 when the area has no ink, which the ASSERT_GT lines below turn into a failure.
        int lowest = -1;
        // Starts a tenth down the page, 80 of 800 pixels or 20 points, to pass the heading row.
        for (int y = page.height() / 10; y < page.height(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (qGray(page.pixel(x, y)) < 100) lowest = std::max(lowest, y);
        return lowest;
    };
    const int scale = 4;  // 288 dpi: four pixels per point
    const int mid = page.width() / 2;
    // The page is 1600 pixels wide, so the halves run from 48 to 784 and from 816 to 1552, clear
    // of the edges and of the column border.
    const int left = lowestInk(12 * scale, mid - 4 * scale);
    const int right = lowestInk(mid + 4 * scale, page.width() - 12 * scale);
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    // Two pixels at this scale are half a point, enough for edge smoothing but not for a shifted
    // baseline.
    EXPECT_LE(std::abs(left - right), 2) << left << " vs " << right;

    SalesModel sale = saleWith(1);
    sale.lineItems[0].sellingUnit = "Box";
    EXPECT_TRUE(textOf(InvoiceService::buildPdf(sale), "unit").contains("2.0 Box"));
}

}  // namespace
}  // namespace tallyvo
