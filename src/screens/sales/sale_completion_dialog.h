#pragma once
// "Sale Saved!": the invoice number, customer and amount, with Print
// (the HTML invoice in the browser), Share (the PDF saved where the user
// chooses) and Send SMS; each may be used again; "Done" closes it.

#include <QDialog>

#include <functional>

#include "models/customer_model.h"
#include "models/sales_model.h"

namespace tallyvo {

class LinkOpener;

// Where "Share" saves the PDF, given the proposed file name; "" cancels.
// Without one a save dialog asks.
using ChoosePdfPath = std::function<QString(QWidget* parent, const QString& suggestedName)>;

// "Print": the HTML invoice in the browser; a failure shows over `parent`.
void printSaleInvoice(QWidget* parent, const SalesModel& sale, LinkOpener* opener);
// "Share": the PDF saved where the user chooses, with the outcome shown.
void shareSaleInvoice(QWidget* parent, const SalesModel& sale, const ChoosePdfPath& choosePath);

class SaleCompletionDialog : public QDialog {
    Q_OBJECT
public:
    using ChoosePath = ChoosePdfPath;

    // `totalOutstanding` is what the SMS states as the customer's total.
    SaleCompletionDialog(SalesModel record, CustomerModel customer, double totalOutstanding, LinkOpener* opener,
                         ChoosePath choosePath, QWidget* parent = nullptr);

    // A trouble of the save the user must read before going on.
    void setWarning(const QString& text);

    void printInvoice();
    void shareInvoice();
    void sendSms();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SalesModel record_;
    CustomerModel customer_;
    double totalOutstanding_;
    LinkOpener* opener_;
    ChoosePath choosePath_;
};

}  // namespace tallyvo
