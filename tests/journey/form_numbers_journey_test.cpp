// Every number field of the owner's forms, opened in the program as the
// owner opens them: a text that does not read is refused under its field by
// the field's name and fault once the form is saved, and the refusal goes as
// soon as the text reads right, with no second save.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/page_registry.h"
#include "journey/journey_support.h"
#include "screens/owner/owner_dashboard.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::waitFor;

const journey::Owner kFormsOwner{QStringLiteral("Gandaki Traders"), QStringLiteral("Sita Gurung"),
                            QStringLiteral("sita@gandaki.com"), QStringLiteral("9806112233"),
                            QStringLiteral("secret12")};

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

void openRegisteredPage(MainWindow& w, const char* name) {
    AppContext& ctx = w.context();
    const PageFactory* factory = ctx.pages ? ctx.pages->find(QString::fromLatin1(name)) : nullptr;
    ASSERT_NE(factory, nullptr) << name;
    w.navigator().pushPage((*factory)(ctx, std::any()), true);
}

TEST(FormNumbersJourney, EveryRefusalNamesItsFieldAndGoesOnceTheTextReadsRight) {
    journey::Program p;
    p.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    MainWindow& window = *p.window;
    Journey j(window);
    journey::signUpAndSignIn(j, kFormsOwner);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));

    const std::vector<QString> unreadable = {"0x10", "abc", "1,0,0", "nan", "1e999", "١٢"};
    auto with = [&unreadable](std::vector<QString> more) {
        std::vector<QString> all = unreadable;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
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
        {"Add User", [](MainWindow& w) { w.navigator().push(QStringLiteral("/users/edit")); }, "salaryField",
         "salaryError", "saveUserButton", "Salary", with({"-5"}), "25,000"},
        {"Commission Settings", [](MainWindow& w) { openRegisteredPage(w, "CommissionSettingsScreen"); },
         "commissionRateField", "commissionRateError", "saveSettingsButton", "rate", with({"-5", "101"}), "0.5"},
    };

    for (const NumberFieldRow& row : rows) {
        SCOPED_TRACE(std::string(row.form) + " / " + row.field);
        const int depth = window.navigator().depth();
        row.open(window);
        ASSERT_TRUE(waitFor([&] { return window.navigator().depth() == depth + 1; }));
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitFor([&] { return (field = j.find<QLineEdit>(row.field)) && field->isVisible(); }));
        auto* error = j.find<QLabel>(row.error);
        ASSERT_NE(error, nullptr);
        for (const QString& typed : row.refused) {
            SCOPED_TRACE("typed \"" + typed.toStdString() + "\"");
            field->clear();
            field->insert(typed);
            j.click(row.save);
            test::settle();
            EXPECT_TRUE(error->isVisible());
            EXPECT_TRUE(error->text().contains(QString::fromStdString(row.label))) << error->text().toStdString();
            EXPECT_EQ(window.navigator().depth(), depth + 1) << "a refused form stays open";

            field->clear();
            field->insert(row.fixed);
            test::settle();
            EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
        }
        // Out without saving.
        window.navigator().pop(window.navigator().topPage());
        test::settle();
    }
}

}  // namespace
}  // namespace tallyvo
