/*
 * Runs openHtmlInBrowser against a recording link opener, so that no browser starts and the URL
 * handed over can be inspected. The fixture points TMPDIR at a folder of its own and pins the
 * clock, which makes both the place and the name of the written file predictable. The tests then
 * read that file back, or break the opener or the folder and expect a std::runtime_error.
 */
#include "platform/device/html_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "models/date_time.h"
#include "platform/device/link_opener.h"

namespace tallyvo {
namespace {

// Takes the place of the desktop: open() records the URL before it returns answer, so a refused
// URL is recorded too.
class RecordingOpener final : public LinkOpener {
public:
    bool canOpen(const QUrl&) const override { return true; }
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
    std::vector<QUrl> opened;
    bool answer = true;
};

class HtmlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // this flag tells TearDown whether to restore or to unset.
        hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
        saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    // Later tests in the same process must not inherit a removed folder.
    void TearDown() override {
        if (hadTmpDir) qputenv("TMPDIR", saved);
        else qunsetenv("TMPDIR");
    }

    QTemporaryDir tmp;
    QByteArray saved;
    bool hadTmpDir = false;
    // Must stay above pinned: members are initialised in order of declaration, and pinned is built
    // from this one.
    const DateTime at = DateTime::local(2025, 3, 1, 9, 30);
    clock::ScopedNow pinned{at};
};

TEST(InvoiceHtmlFileName, KeepsOnlySafeCharacters) {
    EXPECT_EQ(invoiceHtmlFileName("INV-0042", 17), "invoice_INV-0042_17.html");
    EXPECT_EQ(invoiceHtmlFileName("LOCAL-1700000000000", 5), "invoice_LOCAL-1700000000000_5.html");
    // Each replaced character gives its own underscore and runs are not merged: ../ becomes three,
    // which with the one after "invoice" makes four.
    EXPECT_EQ(invoiceHtmlFileName("../a\"b%PATH%", 1), "invoice____a_b_PATH__1.html");
    EXPECT_EQ(invoiceHtmlFileName("C:\\x /y&|<>^!", 1), "invoice_C__x__y_______1.html");
    EXPECT_EQ(invoiceHtmlFileName(QStringLiteral("बिल१"), 1), "invoice______1.html");
    EXPECT_EQ(invoiceHtmlFileName("", 1), "invoice__1.html");
}

TEST_F(HtmlOpenerTest, HostileNumberStaysInTheTemporaryFolder) {
    RecordingOpener opener;
    const QString html = QStringLiteral("<html><body>जोर्बानी सप्लायर्स — Rs.1,234.50</body></html>");
    openHtmlInBrowser(html, "../../a\"b%PATH%", opener);

    ASSERT_EQ(opener.opened.size(), 1u);
    const QUrl url = opener.opened.front();
    ASSERT_TRUE(url.isLocalFile());
    const QFileInfo info(url.toLocalFile());
    EXPECT_EQ(info.absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
    EXPECT_EQ(info.fileName(),
              QStringLiteral("invoice_______a_b_PATH__%1.html").arg(at.toEpochMillis()));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);

    QFile file(info.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), html.toUtf8());
}

// The pinned clock gives both calls the same file name. The first text is the longer one, so a
// write that did not truncate the file would leave its tail behind "second".
TEST_F(HtmlOpenerTest, SameNumberSameMillisecondReplacesTheFile) {
    RecordingOpener opener;
    openHtmlInBrowser("first, a longer text", "INV-0001", opener);
    openHtmlInBrowser("second", "INV-0001", opener);
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], opener.opened[1]);
    QFile file(opener.opened[1].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
}

TEST_F(HtmlOpenerTest, FailuresReachTheCaller) {
    RecordingOpener opener;
    opener.answer = false;
    EXPECT_THROW(openHtmlInBrowser("x", "INV-1", opener), std::runtime_error);

    opener.answer = true;
    // A temporary "folder" that is a plain file cannot take the invoice.
    const QString plainFile = QDir(tmp.path()).filePath("plain");
    QFile(plainFile).open(QIODevice::WriteOnly);
    qputenv("TMPDIR", plainFile.toUtf8());
    // The refused open above was recorded as well, so the list must be emptied before it can show
    // that nothing was opened.
    opener.opened.clear();
    EXPECT_THROW(openHtmlInBrowser("x", "INV-1", opener), std::runtime_error);
    EXPECT_TRUE(opener.opened.empty()) << "nothing opened after a failed write";

    // A missing temporary folder is an error, not the working folder.
    qputenv("TMPDIR", QDir(tmp.path()).filePath("missing").toUtf8());
    EXPECT_THROW(openHtmlInBrowser("x", "INV-1", opener), std::runtime_error);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(
        invoiceHtmlFileName("INV-1", at.toEpochMillis()))));
}

}  // namespace
}  // namespace tallyvo
