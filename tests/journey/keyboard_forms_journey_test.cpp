// A clerk who keeps his hands on the keyboard: every entry form opens with
// the keyboard in its first field (not in the console's menu), Tab goes
// through it in the form's order and out of its multi-line fields, and Enter
// saves it. One table over the forms, each filled and saved by key presses
// alone, one day's work in a row: a product, a supplier, a customer, a
// purchase of the product, a sale of it, a receipt, a return, an expense, a
// salesman and his van's loading. Then the sign-up and sign-in pages by the
// keyboard, and the window closed over a half-filled sale.

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <vector>

#include "core/route_args.h"
#include "journey/journey_support.h"
#include "screens/owner/owner_dashboard.h"
#include "services/firestore_service.h"

namespace tallyvo {
namespace {

using journey::Journey;
using journey::waitFor;

// The name of the widget holding the keyboard: a field inside a kit widget
// answers with the nearest name.
QString focusName() {
    QWidget* w = QApplication::focusWidget();
    if (!w) return QStringLiteral("<none>");
    for (QWidget* p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) return p->objectName();
    return QStringLiteral("<unnamed %1>").arg(QString::fromLatin1(w->metaObject()->className()));
}

// One key press, typed text, or where the keyboard must be by then.
struct Step {
    enum class Kind { Type, Key, At, Look } kind;
    QString text;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    std::function<void()> look = {};  // reads what the page shows, between presses
};
Step type(const QString& text) { return {Step::Kind::Type, text}; }
Step key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::Kind::Key, {}, k, m}; }
Step at(const char* name) { return {Step::Kind::At, QString::fromLatin1(name)}; }
Step look(std::function<void()> f) { return {Step::Kind::Look, {}, 0, Qt::NoModifier, std::move(f)}; }
const Step kTab = key(Qt::Key_Tab);
const Step kEnter = key(Qt::Key_Return);
const Step kSpace = key(Qt::Key_Space);

// Sends the steps to whatever holds the keyboard, each from the event loop:
// a picker run modally goes on receiving them inside its own loop.
class KeyRun : public QObject {
public:
    explicit KeyRun(std::vector<Step> steps) : steps_(std::move(steps)) { later(0); }
    bool done() const { return done_; }
    const QString& failure() const { return failure_; }

private:
    void later(int ms) { QTimer::singleShot(ms, this, [this] { next(); }); }
    void fail(const QString& why) {
        failure_ = why;
        done_ = true;
        // A picker run modally would hold the test inside its loop.
        for (int i = 0; i < 5; ++i)
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    }
    void next() {
        if (done_) return;
        if (index_ >= steps_.size()) {
            done_ = true;
            return;
        }
        const Step step = steps_[index_];
        // A desktop keeps an open dialog active over its window and gives the
        // keyboard back to the window once the dialog closed; the headless
        // platform may leave another window active, or none.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (QApplication::activeWindow() != modal) modal->activateWindow();
        } else if (!QApplication::activeWindow()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<MainWindow*>(top) && top->isVisible()) top->activateWindow();
        }
        if (step.kind == Step::Kind::At) {
            if (focusName() != step.text) {
                // Pages load and dialogs open on their own time.
                if (++tries_ < 250) return later(20);
                return fail(QStringLiteral("step %1: the keyboard is in %2, not in %3")
                                .arg(index_)
                                .arg(focusName(), step.text));
            }
            tries_ = 0;
            ++index_;
            return later(0);
        }
        if (step.kind == Step::Kind::Look) {
            step.look();
            ++index_;
            return later(0);
        }
        QWidget* w = QApplication::focusWidget();
        if (!w) return fail(QStringLiteral("step %1: nothing holds the keyboard").arg(index_));
        // Queued before the press: a press that opens a modal picker only
        // returns when it closes, and the steps go on inside it.
        ++index_;
        later(10);
        if (step.kind == Step::Kind::Type)
            QTest::keyClicks(w, step.text);
        else
            QTest::keyClick(w, static_cast<Qt::Key>(step.key), step.modifiers);
    }

    std::vector<Step> steps_;
    std::size_t index_ = 0;
    int tries_ = 0;
    bool done_ = false;
    QString failure_;
};

// Keeps the program's window as a picture when TALLYVO_ARTIFACTS names a folder.
Step pictureOfWindow(const char* name) {
    return look([name] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MainWindow*>(top)) journey::picture(top, QString::fromLatin1(name));
    });
}

// Keeps a dialog as a picture when TALLYVO_ARTIFACTS names a folder.
void keepDialog(const char* name, const char* picture) {
    if (!qEnvironmentVariableIsSet("TALLYVO_ARTIFACTS")) return;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible())
            top->grab().save(QDir(qEnvironmentVariable("TALLYVO_ARTIFACTS")).filePath(QLatin1String(picture) + ".png"));
}

void runKeys(std::vector<Step> steps) {
    KeyRun run(std::move(steps));
    ASSERT_TRUE(waitFor([&] { return run.done(); }) || waitFor([&] { return run.done(); }));
    EXPECT_TRUE(run.failure().isEmpty()) << run.failure().toStdString();
}

// A date picked on a calendar one day back from today.
bool isYesterday(const DateTime& d) {
    const QDate yesterday = QDate::currentDate().addDays(-1);
    return d.year() == yesterday.year() && d.month() == yesterday.month() && d.day() == yesterday.day();
}

struct FormCase {
    const char* form;
    // Opens the form the way the owner does (the console's quick actions
    // show it in the page area; the others are pages of their own).
    std::function<void(MainWindow&)> open;
    std::vector<Step> keys;  // from opening to saving, the mouse never used
    std::function<bool(FirestoreService&)> saved;
};

void fromConsole(MainWindow& window, int page) {
    auto* console = qobject_cast<OwnerDashboard*>(window.navigator().topPage());
    ASSERT_NE(console, nullptr);
    // The keyboard was in the console's menu when the form was chosen.
    if (auto* menu = console->findChild<QWidget*>(QStringLiteral("sidebarItem0"))) menu->setFocus();
    console->selectPage(page);
}

std::vector<FormCase> dayOfForms() {
    return {
        {"product",
         [](MainWindow& w) { fromConsole(w, 37); },
         {at("nameField"), type("Basmati Rice"), kTab, at("nepaliFieldEdit"), kTab, at("nepaliModeChip"), kTab,
          at("categoryField"), type("Grocery"), kTab, at("unitSelector"), kTab, at("descriptionField"),
          type("Long grain"), kTab, at("purchasePriceField"), type("100"), kTab, at("salesPriceField"),
          type("120"), kTab, at("addUnitButton"), kSpace, at("unitNameField"), type("Bag"), kTab,
          at("unitQtyField"), type("25"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& p : fs.getProducts())
                 if (p.name == "Basmati Rice")
                     return p.category == "Grocery" && p.description == "Long grain" && p.purchasePrice == 100 &&
                            p.salesPrice == 120 && p.sellingUnits.size() == 1 && p.sellingUnits[0].name == "Bag" &&
                            p.sellingUnits[0].factor == 25;
             return false;
         }},
        {"supplier",
         [](MainWindow& w) { fromConsole(w, 39); },
         {at("nameField"), type("Everest Traders"), kTab, at("contactPersonField"), type("Hari"), kTab,
          at("phoneField"), type("9841000001"), kTab, at("emailField"), kTab, at("addressField"),
          type("Kalimati"), kTab, at("gstNumberField"), kTab, at("openingBalanceField"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& s : fs.getSuppliers())
                 if (s.name == "Everest Traders") return s.address == "Kalimati" && s.phone == "9841000001";
             return false;
         }},
        {"customer",
         [](MainWindow& w) { fromConsole(w, 38); },
         {at("nameField"), type("Sagar Pasal"), kTab, at("nepaliFieldEdit"), kTab, at("nepaliModeChip"), kTab,
          at("phoneField"), type("9812345678"), kTab, at("emailField"), kTab, at("addressField"),
          type("Baneshwor"), kTab, at("creditLimitField"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& c : fs.getCustomers())
                 if (c.name == "Sagar Pasal") return c.address == "Baneshwor" && c.phone == "9812345678";
             return false;
         }},
        {"purchase",
         [](MainWindow& w) { fromConsole(w, 36); },
         {at("dateField"), kSpace, at("adButton"), kEnter, at("adCalendar"), key(Qt::Key_Left), kEnter,
          at("dateField"), kTab, at("supplierField"), kSpace, at("supplierSearch"), type("everest"), kEnter,
          at("supplierField"), kTab, at("addSupplierButton"), kTab, at("addItemButton"), kSpace,
          at("productSearch"), type("basmati"), kEnter, at("quantityField"), type("10"), kEnter,
          at("addItemButton"), kTab, at("removeItemButton"), kTab, at("billDiscountField"), kTab,
          at("paidAmountField"), type("1000"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& p : fs.getPurchases())
                 if (p.supplierName == "Everest Traders")
                     return p.items.size() == 1 && p.items[0].productName == "Basmati Rice" &&
                            p.items[0].quantity == 10 && p.paidAmount == 1000 && isYesterday(p.date);
             return false;
         }},
        {"sale",
         [](MainWindow& w) { fromConsole(w, 35); },
         {at("selectCustomerButton"), kSpace, at("customerSearch"), type("sagar"), kEnter, at("addProductButton"),
          kSpace, at("productSearch"), type("basmati"), kEnter, at("quantityField"), type("2"), kEnter,
          at("addProductButton"), kTab, at("removeLine_0"), kTab, at("cashField"), type("140"), kEnter,
          at("doneButton"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& s : fs.getSales())
                 if (s.customerName == "Sagar Pasal")
                     return s.lineItems.size() == 1 && s.lineItems[0].quantity == 2 && s.totalAmount == 240 &&
                            s.cashReceived == 140;
             return false;
         }},
        {"receipt",
         [](MainWindow& w) { fromConsole(w, 42); },
         {at("customerField"), kSpace, at("customerSearch"), type("sagar"), kEnter, at("customerField"), kTab,
          at("billRow"), kSpace, at("billRow"), pictureOfWindow("keys-receipt-bill-ticked"), kTab, at("amountField"), kEnter, at("sendSmsButton"),
          key(Qt::Key_Escape)},
         [](FirestoreService& fs) {
             // The sale's unpaid 100, its bill ticked from the keyboard.
             for (const auto& r : fs.getReceipts())
                 if (r.customerName == "Sagar Pasal") return r.amount == 100 && r.linkedSaleIds.size() == 1;
             return false;
         }},
        {"return",
         [](MainWindow& w) { fromConsole(w, 40); },
         {at("saleSelector"), kSpace, at("saleSearchField"), type("sagar"), kEnter, at("saleSelector"), kTab,
          at("clearSaleButton"), kTab, at("plusButton"), kSpace, kTab, at("reason_damaged"), kTab,
          at("refund_adjust_balance"), kTab, at("returnNotes"), type("Torn bag"), kTab,
          at("processReturnButton"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& r : fs.getSalesReturnsBetween(DateTime::local(2000, 1, 1), DateTime::local(2100, 1, 1)))
                 if (r.customerName == "Sagar Pasal")
                     return r.lineItems.size() == 1 && r.notes && *r.notes == "Torn bag";
             return false;
         }},
        {"expense",
         // As a menu's entry opens a console page: the console anew, on it.
         [](MainWindow& w) { w.navigator().clearAndPush(QStringLiteral("/owner"), ConsolePageArgs{41}); },
         {at("titleField"), type("Tea for staff"), kTab, at("amountField"), type("150"), kTab, at("categoryField"),
          kTab, at("relatedToField"), kTab, at("supplierField"), kTab, at("modeCash"), kTab, at("modeCredit"), kTab,
          at("dateField"), kSpace, at("calendar"), key(Qt::Key_Left), kEnter, at("dateField"), kTab,
          at("notesField"), type("Morning"), kTab, at("saveExpenseButton"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& e : fs.getExpenses())
                 if (e.title == "Tea for staff") return e.amount == 150 && e.notes == "Morning" && isYesterday(e.date);
             return false;
         }},
        {"user",
         [](MainWindow& w) { w.navigator().push(QStringLiteral("/users/edit")); },
         {at("nameField"), type("Ram Bahadur"), kTab, at("phoneField"), type("9800000001"), kTab, at("emailField"),
          kTab, at("staffCodeField"), kTab, at("autoGenerateButton"), kTab, at("roleCombo"), kTab,
          at("addressField"), type("Kathmandu"), kTab, at("salaryField"), type("25000"), kEnter,
          at("credentialsDone"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& u : fs.getUsers())
                 if (u.name == "Ram Bahadur") return u.role == UserRole::salesman && u.address == "Kathmandu";
             return false;
         }},
        {"van loading",
         [](MainWindow& w) { w.navigator().push(QStringLiteral("/van/loading")); },
         {at("salesmanPicker"), key(Qt::Key_Down), kTab, at("addVanProduct"), kSpace, at("vanProductSearch"), type("basmati"), kEnter,
          at("vanQuantityField"), type("3"), kEnter, at("addVanProduct"), kTab, at("removeVanLine"), kTab,
          at("vanNotes"), type("Morning load"), kEnter},
         [](FirestoreService& fs) {
             for (const auto& u : fs.getUsers())
                 if (u.name == "Ram Bahadur")
                     for (const auto& t : fs.getVanTransactions(u.id))
                         return t.items.size() == 1 && t.items[0].quantity == 3;
             return false;
         }},
    };
}

class KeyboardFormsJourney : public ::testing::Test {
protected:
    void SetUp() override {
        p_.start({.size = {1280, 800}, .theme = true, .memoryCredentials = true});
        if (HasFatalFailure()) return;
        j_ = std::make_unique<Journey>(*p_.window);
        journey::signUpAndSignIn(*j_, {"Zorbani Suppliers", "Sita Sharma", "sita@zorbani.com", "9801234567",
                                       "secret12"});
        ASSERT_EQ(j_->topName(), "/owner");
        p_.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p_.window.get()));
    }

    journey::Program p_;
    std::unique_ptr<Journey> j_;
};

TEST_F(KeyboardFormsJourney, EveryEntryFormIsFilledAndSavedByKeysAlone) {
    if (HasFatalFailure()) return;
    FirestoreService& fs = *p_.services->firestore;
    for (const FormCase& c : dayOfForms()) {
        SCOPED_TRACE(c.form);
        c.open(*p_.window);
        std::vector<Step> keys = c.keys;
        // With TALLYVO_ARTIFACTS set: the form as it opens, keyboard in place.
        keys.insert(keys.begin() + 1, look([&] {
                        journey::picture(p_.window.get(), QStringLiteral("keys-opened-") + QString::fromLatin1(c.form));
                    }));
        runKeys(keys);
        if (HasFailure()) return;
        EXPECT_TRUE(waitFor([&] { return c.saved(fs); })) << c.form << " not saved as typed";
        // Saved and done: the console is back on top, no form left open.
        ASSERT_TRUE(waitFor([&] { return j_->topName() == "/owner"; }));
    }
}

// The sign-up page opens with the keyboard in its first field (a space
// typed there is text, not the back arrow), Enter creates the account and
// closes the dialog of its details, and the company and staff sign-in pages
// take the keyboard the same way, Enter signing in.
TEST(KeyboardSignInJourney, ANewBusinessSignsUpAndInByKeysAlone) {
    journey::Program p;
    p.start({.size = {1280, 800}, .theme = true, .memoryCredentials = true});
    if (::testing::Test::HasFatalFailure()) return;
    Journey j(*p.window);
    p.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.window.get()));
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/login"; }));
    QString staffCode;
    runKeys({at("loginEmail"), kTab, at("loginPassword"), kTab, at("loginButton"), kTab, at("loginSignUp"), kSpace,
             at("signupBusinessName"),
             type("Zorbani Suppliers"), look([&] { EXPECT_EQ(j.topName(), "/signup"); }), kTab,
             at("signupAdminName"), type("Sita Sharma"), kTab, at("signupAdminEmail"), type("sita@zorbani.com"),
             kTab, at("signupAdminPhone"), type("9801234567"), kTab, at("signupPassword"), type("secret12"), kTab,
             at("signupConfirm"), type("secret12"), kEnter, at("credentialsSaved"),
             look([&] { staffCode = j.find<QLabel>("credentialsStaffCode", j.find<QDialog>("credentialsDialog"))->text(); }),
             kEnter, at("loginEmail"), type("sita@zorbani.com"), kTab, at("loginPassword"), type("secret12"),
             kEnter, at("staffCode"), look([&] { QTest::keyClicks(QApplication::focusWidget(), staffCode); }), kTab,
             at("staffPhone"), type("9801234567"), kEnter});
    ASSERT_TRUE(waitFor([&] { return j.topName() == "/owner"; }));
    EXPECT_EQ(p.services->firestore->getUsers().size(), 1u);

    // Nothing typed anywhere: the window closes without a question.
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_TRUE(p.window->close());
    EXPECT_FALSE(p.window->isVisible());
}

// A half-filled sale (a customer, a line, the cash typed) and the window
// closed: the program asks as the back arrow does; Enter keeps the sale,
// "Discard" closes.
TEST_F(KeyboardFormsJourney, ClosingTheWindowOverAHalfFilledSaleAsksFirst) {
    if (HasFatalFailure()) return;
    FirestoreService& fs = *p_.services->firestore;
    CustomerModel sagar;
    sagar.id = "sagar";
    sagar.name = "Sagar Pasal";
    sagar.phone = "9812345678";
    sagar.createdAt = clock::now();
    sagar.updatedAt = sagar.createdAt;
    fs.createCustomer(sagar);
    fromConsole(*p_.window, 35);
    runKeys({at("selectCustomerButton"), kSpace, at("customerSearch"), type("sagar"), kEnter, at("addProductButton"),
             kTab, at("cashField"), type("125")});
    if (HasFailure()) return;
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_FALSE(p_.window->close());
    EXPECT_TRUE(p_.window->isVisible());
    runKeys({at("dialogCancel"), look([&] { keepDialog("leaveUnsaved", "keys-close-asks"); }), kEnter,
             at("cashField")});
    EXPECT_TRUE(p_.window->isVisible());
    EXPECT_EQ(j_->find<QLineEdit>("cashField")->text(), "125");
    EXPECT_EQ(j_->find<QLabel>("customerName")->text(), "Sagar Pasal");

    EXPECT_FALSE(p_.window->close());
    runKeys({at("dialogCancel"), kTab, at("dialogConfirm"), kEnter});
    EXPECT_TRUE(waitFor([&] { return !p_.window->isVisible(); }));
    EXPECT_TRUE(fs.getSales().empty());
}

}  // namespace
}  // namespace tallyvo
