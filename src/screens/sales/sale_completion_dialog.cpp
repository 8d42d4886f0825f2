/*
 * Builds the dialog that follows a saved sale and runs its print, share and SMS actions. The
 * constructor moves the sale and customer into members, so the button actions read the dialog's
 * own copies and can be repeated while it is open. Print and share are thin calls to free
 * functions that take a parent widget and a sale, so they work without this dialog too. Exceptions
 * from the invoice and message services are caught inside the action that raised them, so a failed
 * action leaves the dialog open for another try.
 */
#include "components/qt_text.h"
#include "screens/sales/sale_completion_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include "components/message_fallback.h"
#include "components/snack_bar.h"
#include "platform/device/link_opener.h"
#include "services/invoice_service.h"
#include "services/message_service.h"
#include "services/service_log.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {
}  // namespace

SaleCompletionDialog::SaleCompletionDialog(SalesModel record, CustomerModel customer, double totalOutstanding,
                                           LinkOpener* opener, ChoosePath choosePath, QWidget* parent)
    : QDialog(parent), record_(std::move(record)), customer_(std::move(customer)),
      totalOutstanding_(totalOutstanding), opener_(opener), choosePath_(std::move(choosePath)) {
    setObjectName(QStringLiteral("saleCompletionDialog"));
    setWindowTitle(QStringLiteral("Sale Saved!"));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<span style='color:#388E3C'>✔</span> Sale Saved!"), this);
    title->setObjectName(QStringLiteral("completionTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    layout->addWidget(title);
    // The label is rich text for the bold number, so the number itself is escaped; otherwise a "<"
    // or "&" in it would be read as markup. The customer label below is set to plain text instead
    // and needs no escaping.
    auto* invoice = new QLabel(QStringLiteral("Invoice <b>%1</b>").arg(q(record_.invoiceNumber).toHtmlEscaped()), this);
    invoice->setObjectName(QStringLiteral("completionInvoice"));
    invoice->setTextFormat(Qt::RichText);
    layout->addWidget(invoice);
    auto* cust = new QLabel(QStringLiteral("Customer: ") + q(record_.customerName), this);
    cust->setObjectName(QStringLiteral("completionCustomer"));
    cust->setTextFormat(Qt::PlainText);
    layout->addWidget(cust);
    auto* amount = new QLabel(QStringLiteral("Amount: ") + q(fmt::money(record_.totalAmount)), this);
    amount->setObjectName(QStringLiteral("completionAmount"));
    layout->addWidget(amount);
    // Stays hidden, taking no room in the layout, until setWarning() gives it a text.
    auto* warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("completionWarning"));
    warning->setWordWrap(true);
    warning->setTextFormat(Qt::PlainText);
    warning->setStyleSheet(QStringLiteral("color: #E65100; font-weight: 600;"));
    warning->hide();
    layout->addWidget(warning);
    auto* ask = new QLabel(QStringLiteral("What would you like to do?"), this);
    ask->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(ask);

    // Makes one action button, wires its click to a member function and appends it to the layout,
    // so the order of the calls below is the order on screen. It captures by reference and must
    // not outlive the constructor.
    auto button = [&](const char* name, const QString& text, void (SaleCompletionDialog::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
    };
    button("printInvoiceButton", QStringLiteral("Print Invoice"), &SaleCompletionDialog::printInvoice);
    button("shareInvoiceButton", QStringLiteral("Share Invoice (WhatsApp, etc.)"), &SaleCompletionDialog::shareInvoice);
    button("sendSmsButton", QStringLiteral("Send SMS to Customer"), &SaleCompletionDialog::sendSms);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done);
    // Enter closes it; a button tabbed to takes its own Enter.
    done->setDefault(true);
    // Push buttons in a dialog become the default while they hold the focus, so setDefault() alone
    // is not enough: with the focus on "Print Invoice", Enter would print.
    done->setFocus();
    // Room for the short messages, so they never cover a button.
    layout->addSpacing(64);
}

// QDialog's own handler turns Escape into reject(), so the key must be dropped before the base
// class sees it. Other keys are passed on, which is how Enter reaches the default button.
void SaleCompletionDialog::keyPressEvent(QKeyEvent* event) {
    // Not dismissed by Escape: only "Done" closes it.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// A missing opener is raised inside the function's own try block, so it ends in the same message
// over `parent` as an invoice that could not be made or opened.
void printSaleInvoice(QWidget* parent, const SalesModel& sale, LinkOpener* opener) {
    try {
        if (opener == nullptr) throw std::runtime_error("no program to open it");
        InvoiceService::generateAndPrint(sale, *opener);
    } catch (const std::exception& e) {
        showError(parent, QStringLiteral("Could not open invoice: ") + QString::fromUtf8(e.what()));
    }
}

// The path comes from `choosePath` when one is given, otherwise from a save dialog that starts in
// the user's documents folder with the PDF's name filled in.
void shareSaleInvoice(QWidget* parent, const SalesModel& sale, const ChoosePdfPath& choosePath) {
    const QString name = InvoiceService::pdfFileName(sale.invoiceNumber);
    QString path;
    if (choosePath) {
        path = choosePath(parent, name);
    } else {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("Share Invoice"), QDir(docs).filePath(name),
                                            QStringLiteral("PDF (*.pdf)"));
    }
    // An empty path means the user cancelled: nothing is written and no message appears.
    if (path.isEmpty()) return;
    try {
        // The success message follows the write, so an exception from savePdf() skips it and goes
        // to the log and the error message instead.
        InvoiceService::savePdf(sale, path);
        showSuccess(parent, QStringLiteral("Invoice saved: ") + QDir::toNativeSeparators(path));
    } catch (const std::exception& e) {
        logLine(std::string("Error sharing invoice: ") + e.what());
        showError(parent, QStringLiteral("Could not save invoice: ") + QString::fromUtf8(e.what()));
    }
}

void SaleCompletionDialog::printInvoice() { printSaleInvoice(this, record_, opener_); }

void SaleCompletionDialog::shareInvoice() { shareSaleInvoice(this, record_, choosePath_); }

// A false result from the message service leads to showUnsentMessage(), which gets the customer's
// phone number and the text the service left in `unsent`.
void SaleCompletionDialog::sendSms() {
    try {
        if (opener_ == nullptr) return;
        std::string unsent;
        if (MessageService::sendSalesInvoice(*opener_, record_, customer_, totalOutstanding_, &unsent))
            showSuccess(this, QStringLiteral("SMS sent!"));
        else
            showUnsentMessage(this, MessageChannel::sms, QString::fromStdString(customer_.phone),
                              QString::fromStdString(unsent));
    } catch (const std::exception& e) {
        logLine(std::string("SMS send error: ") + e.what());
    }
}

// Finds the label by the object name the constructor gave it, with no null check, so the two names
// must stay the same. An empty text hides the label again.
void SaleCompletionDialog::setWarning(const QString& text) {
    auto* warning = findChild<QLabel*>(QStringLiteral("completionWarning"));
    warning->setText(QStringLiteral("⚠ ") + text);
    warning->setVisible(!text.isEmpty());
}

}  // namespace tallyvo

#include "moc_sale_completion_dialog.cpp"
