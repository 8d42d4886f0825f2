// Every number field of the owner's forms, opened in the program as the
// owner opens them: a text that does not read is refused under its field by
// the field's name and fault once the form is saved, and the refusal goes as
// soon as the text reads right, with no second save.

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/page_registry.h"
#include "l10n/language_provider.h"
#include "journey/journey_support.h"
#include "screens/customers/bulk_customer_import_screen.h"
#include "screens/owner/owner_dashboard.h"
#include "screens/products/bulk_product_import_screen.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::waitFor;

// Signs up one business, then drives its owner's forms and both bulk import screens through the
// real window. A table of rows says how to open each form, which field to fill, what must be
// refused and what must be accepted, and one loop runs the whole table in a wide English and a
// narrow Nepali look. The import part writes two small CSV files and checks the previews made from
// them in the same two looks. Everything shares one window and one navigator, so each pass must
// close the page it opened before the next begins.
const journey::Owner kFormsOwner{QStringLiteral("Gandaki Traders"), QStringLiteral("Sita Gurung"),
                            QStringLiteral("sita@gandaki.com"), QStringLiteral("9806112233"),
                            QStringLiteral("secret12")};

// One field under test, with the object names used to find it, its error label and its save
// button. `open` must push exactly one page, because the test waits for the navigator's depth to
// grow by one. `fixed` is typed after each refused text, so it has to be acceptable whatever came
// before it.
struct NumberFieldRow {
    const char* form;
    std::function<void(MainWindow&)> open;
    const char* field;
    const char* error;
    const char* save;
    std::string label;                 // the field's name in every refusal
    std::vector<QString> refused;      // typed, then saved: refused by name
    QString fixed;                     // typed next: the refusal goes
};

void openFormPage(MainWindow& w, int page) { pushConsolePage(w.context(), page); }

// The assertion returns from this helper only, not from the test. If the name is not registered no
// page is pushed, and the caller's wait for a deeper navigator then fails and ends the test.
void openRegisteredPage(MainWindow& w, const char* name) {
    AppContext& ctx = w.context();
    const PageFactory* factory = ctx.pages ? ctx.pages->find(QString::fromLatin1(name)) : nullptr;
    ASSERT_NE(factory, nullptr) << name;
    w.navigator().pushPage((*factory)(ctx, std::any()), true);
}

TEST(FormNumbersJourney, EveryRefusalNamesItsFieldAndGoesOnceTheTextReadsRight) {
    journey::Program p;
    p.start();
    // `start` and `signUpAndSignIn` use ASSERT macros, which leave only the function they stand
    // in. Without this check the test would go on and use a window that may never have been made.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, kFormsOwner);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));

    // Texts refused in each row: among them "1,0,0" has digits grouped wrongly, "1e999" is beyond
    // what a double holds, and "١٢" is in Arabic-Indic digits, whereas Devanagari digits such as
    // "२००" must be accepted.
    const std::vector<QString> unreadable = {"0x10", "abc", "1,0,0", "nan", "1e999", "١٢"};
    // Works on a copy, so a row's extra texts do not leak into the other rows.
    auto with = [&unreadable](std::vector<QString> more) {
        std::vector<QString> all = unreadable;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The extras hold each field's own limits: amounts refuse 0 as well as -5, the commission rate
    // refuses 101, and the purchase price refuses an empty text. Opening Balance has no extras
    // because a negative is right there, as its fixed text "-1,500" shows. The fixed texts also
    // cover outer spaces, Devanagari digits and both groupings, "1,250.50" and "५,००,०००".
    const std::vector<NumberFieldRow> rows = {
        {"Product", [](MainWindow& w) { openFormPage(w, 37); }, "purchasePriceField", "purchasePriceError",
         "saveButton", "Purchase Price", with({"-5", ""}), " २०० "},
        {"Product", [](MainWindow& w) { openFormPage(w, 37); }, "salesPriceField", "salesPriceError", "saveButton",
         "Sales Price", with({"-5"}), "1,250.50"},
        {"Customer", [](MainWindow& w) { openFormPage(w, 38); }, "creditLimitField", "creditLimitError",
         "saveButton", "Credit Limit", with({"-5"}), "५,००,०००"},
        {"Customer", [](MainWindow& w) { openFormPage(w, 38); }, "openingBalanceField", "openingBalanceError",
         "saveButton", "Opening Balance", unreadable, "-1,500"},
        {"Expense", [](MainWindow& w) { openFormPage(w, 41); }, "amountField", "amountError", "saveExpenseButton",
         "Amount", with({"-5", "0"}), " 50 "},
        {"Receipt", [](MainWindow& w) { openFormPage(w, 42); }, "amountField", "amountError", "saveReceiptButton",
         "Amount", with({"-5", "0"}), "१,५००"},
        {"Supplier Payment", [](MainWindow& w) { openFormPage(w, 46); }, "amountField", "amountError", "saveButton",
         "Amount", with({"-5", "0"}), "२,५००"},
        {"Add User", [](MainWindow& w) { w.navigator().push(QStringLiteral("/users/edit")); }, "salaryField",
         "salaryError", "saveUserButton", "Salary", with({"-5"}), "25,000"},
        {"Commission Settings", [](MainWindow& w) { openRegisteredPage(w, "CommissionSettingsScreen"); },
         "commissionRateField", "commissionRateError", "saveSettingsButton", "rate", with({"-5", "101"}), "0.5"},
    };

    struct Look {
        int width;
        const char* language;
    };
    // Both loops share one body: nine rows in two looks make eighteen forms opened.
    for (const Look look : {Look{1280, "en"}, Look{420, "ne"}})
    for (const NumberFieldRow& row : rows) {
        SCOPED_TRACE(std::string(row.form) + " / " + row.field + " " + look.language);
        window.context().language->setLocale(QString::fromLatin1(look.language));
        window.resize(look.width, 800);
        test::settle();
        // Read before opening, so the form is recognised as one page above whatever was already on
        // the stack.
        const int depth = window.navigator().depth();
        row.open(window);
        ASSERT_TRUE(waitFor([&] { return window.navigator().depth() == depth + 1; }));
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitFor([&] { return (field = j.find<QLineEdit>(row.field)) && field->isVisible(); }));
        auto* error = j.find<QLabel>(row.error);
        ASSERT_NE(error, nullptr);
        bool pictured = false;
        for (const QString& typed : row.refused) {
            SCOPED_TRACE("typed \"" + typed.toStdString() + "\"");
            // `insert` adds at the cursor, so without the clear the texts would run together. For
            // the empty text the clear alone does the work.
            field->clear();
            field->insert(typed);
            j.click(row.save);
            test::settle();
            EXPECT_TRUE(error->isVisible());
            // The labels in the table are English, so in Nepali only the presence of the refusal
            // is checked.
            if (QString::fromLatin1(look.language) == "en")
                EXPECT_TRUE(error->text().contains(QString::fromStdString(row.label))) << error->text().toStdString();
            // One picture per row and look, taken at the first refused text, with a name such as
            // refused-AddUser-salaryField-en-1280.
            if (!pictured) {
                pictured = true;
                journey::picture(&window, QStringLiteral("refused-%1-%2-%3-%4")
                                              .arg(QString::fromLatin1(row.form).remove(' '), QString::fromLatin1(row.field),
                                                   QString::fromLatin1(look.language))
                                              .arg(look.width));
            }
            EXPECT_EQ(window.navigator().depth(), depth + 1) << "a refused form stays open";

            // Save is not pressed here, so the change of text alone must hide the refusal. With
            // the label hidden again, the next refused text has to bring it back by its own save.
            field->clear();
            field->insert(row.fixed);
            test::settle();
            EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
        }
        // Out without saving.
        window.navigator().pop(window.navigator().topPage());
        test::settle();
    }

    // The import previews, wide in English and narrow in Nepali: figures as
    // the screens write them, each warning naming its column and text, and
    // every warning a click away.
    QTemporaryDir files;
    const QString products = files.filePath(QStringLiteral("products.csv"));
    {
        // The inner scope closes the file, which flushes it to disk before an import screen reads
        // it.
        QFile f(products);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray csv = "name,purchase_price,sales_price,godown_stock,category\nBasmati Rice 25kg,500000,550000.5,100000,Rice\n";
        // Seven rows whose price "Rs.10" is no number, so that only the Basmati row reaches the
        // preview.
        for (int i = 1; i <= 7; ++i) csv += "Item " + QByteArray::number(i) + ",Rs.10,12," + QByteArray::number(i) + ".5,\n";
        f.write(csv);
    }
    const QString customers = files.filePath(QStringLiteral("customers.csv"));
    {
        QFile f(customers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The quoted address holds a comma and a line break, yet must stay one field of one
        // customer; the preview shows the break as a space.
        f.write("name,phone,address,credit_limit\nRam Kirana,9841234567,\"Ward 4,\nBaneshwor\",50000\n");
    }
    for (const Look look : {Look{1280, "en"}, Look{420, "ne"}}) {
        SCOPED_TRACE(look.language);
        window.context().language->setLocale(QString::fromLatin1(look.language));
        window.resize(look.width, 800);
        test::settle();
        const QString suffix = QStringLiteral("%1-%2").arg(QString::fromLatin1(look.language)).arg(look.width);

        auto* productImport = new BulkProductImportScreen(window.context());
        window.navigator().pushPage(productImport, true);
        // Hands the path straight to the screen, so no file dialog opens.
        productImport->readFile(products);
        ASSERT_TRUE(waitFor([&] { return !productImport->isReading() && productImport->rowsModel()->rowCount() == 1; }));
        // Narrow, the figures break onto lines of their own, never past the edge.
        const auto rowText = [&] { return productImport->rowsModel()->item(0)->text(); };
        // Waits, since the text depends on the width: two or more line breaks at 420 pixels, at
        // most one at 1280.
        EXPECT_TRUE(waitFor([&] { return (rowText().count('\n') > 1) == (look.width == 420); })) << rowText().toStdString();
        // Turning the breaks back into bullets lets one expected text serve both widths. It is the
        // same English text in both languages.
        EXPECT_EQ(rowText().replace('\n', QStringLiteral(" • ")),
                  QStringLiteral("Basmati Rice 25kg • Rice • Buy: Rs.500,000.00 • Sell: Rs.550,000.50 • Stock: 100,000"));
        auto* box = productImport->findChild<QLabel*>(QStringLiteral("warningsBox"));
        ASSERT_NE(box, nullptr);
        // Rows are counted with the header as row 1: Basmati is row 2 and "Item 1" is row 3.
        EXPECT_TRUE(box->text().contains(QStringLiteral("Row 3: purchase_price \"Rs.10\" must be a number")))
            << box->text().toStdString();
        journey::picture(&window, QStringLiteral("product-import-preview-") + suffix);
        // Sends the label's link signal directly, which spares finding the link's place inside the
        // text.
        emit box->linkActivated(QStringLiteral("more"));
        QDialog* all = nullptr;
        ASSERT_TRUE(waitFor([&] { return (all = productImport->findChild<QDialog*>(QStringLiteral("importWarningsDialog"))); }));
        // Six line breaks make seven lines, as many as there are "Item" rows.
        EXPECT_EQ(all->findChild<QPlainTextEdit*>(QStringLiteral("importWarningsText"))->toPlainText().count('\n'), 6);
        journey::picture(all, QStringLiteral("product-import-warnings-") + suffix);
        all->reject();
        window.navigator().pop(productImport);
        test::settle();

        // The `chooseFile` option answers with the prepared path in place of a file dialog, so the
        // pick button can be clicked like any other. The path is captured by value, so the
        // callback does not depend on the local variable.
        auto* customerImport =
            new BulkCustomerImportScreen(window.context(), {.chooseFile = [customers](QWidget*) { return customers; }});
        window.navigator().pushPage(customerImport, true);
        j.click("pickFileButton", customerImport);
        ASSERT_TRUE(waitFor([&] { return customerImport->rowCount() == 1; }));
        auto* list = customerImport->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->item(0)->text(),
                  QStringLiteral("Ram Kirana\n📞 9841234567 • Credit: Rs.50,000\n📍 Ward 4, Baneshwor"))
            << list->item(0)->text().toStdString();
        journey::picture(&window, QStringLiteral("customer-import-preview-") + suffix);
        window.navigator().pop(customerImport);
        test::settle();
    }
    window.context().language->setLocale(QStringLiteral("en"));
}

}  // namespace
}  // namespace tallyvo
