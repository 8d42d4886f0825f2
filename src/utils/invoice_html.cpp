/*
 * Builds one sale's invoice as a single HTML string, appended from top to bottom in page order.
 * Names, units, the invoice number and the notes pass through esc before they join the markup,
 * while amounts, quantities and dates come formatted from the fmt helpers. The arithmetic here
 * covers only the line totals and the sum of discounts; total, cash and credit are printed as the
 * sale stores them.
 */
#include "utils/invoice_html.h"

#include "utils/debt_settlement.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::invoice_html {

// Each input byte is looked at once and the output is never rescanned, so the ampersand of a new
// entity stays as it is: A & "B" becomes A &amp; &quot;B&quot;. Bytes of multi-byte UTF-8
// characters never equal these ASCII characters, so Devanagari text is copied unchanged.
std::string esc(std::string_view text) {
    std::string out;
    // This is only the minimum size; the string grows further when entities replace characters.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Both kinds of quote are replaced, so the result also fits inside an attribute value,
        // whichever quote encloses it.
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

namespace {

// A raw string with its own delimiter, so quotes and brackets in the rules need no escaping. The
// class names must match the ones build writes. In print the body padding drops to zero because
// the page rule supplies the margin.
constexpr const char* kStyle = R"CSS(
* { margin: 0; padding: 0; box-sizing: border-box; }
body { font-family: 'Noto Sans Devanagari', 'Mangal', sans-serif; font-size: 11px; color: #333; padding: 16px; line-height: 1.4; }
.header, .info-row, .payment-box, .signature-row, .footer { display: flex; justify-content: space-between; }
.header { align-items: flex-start; margin-bottom: 4px; }
.info-row { margin-bottom: 10px; }
.business-name { font-size: 18px; font-weight: 700; color: #0d47a1; }
.invoice-meta { text-align: right; margin-top: 4px; font-size: 10px; }
.divider { border: none; border-top: 1.5px solid #0d47a1; margin: 6px 0 10px 0; }
.info-label { font-size: 9px; font-weight: bold; color: #666; margin-bottom: 2px; }
.customer-name { font-size: 13px; font-weight: bold; }
table { width: 100%; border-collapse: collapse; margin-bottom: 8px; }
th { background: #0d47a1; color: #fff; padding: 6px; font-size: 11px; font-weight: bold; }
td { padding: 5px 6px; font-size: 11px; border-bottom: 1px solid #e0e0e0; }
.totals-table { width: 180px; margin-left: auto; }
.totals-table td { padding: 2px 6px; font-size: 11px; border-bottom: none; }
.total-row td { font-size: 13px; font-weight: bold; border-top: 1.5px solid #999; padding-top: 4px; }
.payment-box { background: #f5f5f5; border: 1px solid #ddd; border-radius: 3px; padding: 8px; margin-top: 10px; }
.payment-box .label { font-size: 9px; font-weight: bold; }
.signature-row { margin-top: 30px; }
.signature-box { text-align: center; }
.signature-line { width: 120px; border-top: 1px solid #333; margin-bottom: 4px; }
.footer { margin-top: 20px; padding-top: 6px; border-top: 1px solid #ddd; font-size: 9px; color: #888; }
@media print { body { padding: 0; } @page { size: A5; margin: 10mm; } }
)CSS";


}  // namespace

// Elements opened in one append are often closed in a later one, so moving or removing an append
// means checking that the tags still pair up.
std::string build(const SalesModel& sale) {
    std::string h;
    // The charset has to be declared because the Nepali labels and names are written as UTF-8
    // bytes.
    h += "<!DOCTYPE html>\n<html lang=\"ne\">\n<head>\n<meta charset=\"UTF-8\">\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";

    h += "<div class=\"header\">\n<div class=\"business-name\">" + esc(kFirmName) + "</div>\n";
    h += "<div class=\"invoice-meta\">Invoice #: <strong>" + esc(sale.invoiceNumber) + "</strong><br>Date: " +
         fmt::dateWithBs(sale.saleDate) + "</div>\n</div>\n";
    h += "<hr class=\"divider\">\n";

    h += "<div class=\"info-row\">\n<div>\n<div class=\"info-label\">BILL TO / बिल:</div>\n"
         "<div class=\"customer-name\">" +
         esc(sale.customerName) + "</div>\n";
    // Without a Nepali name the whole element is left out, so no empty line shows under the
    // customer.
    if (!sale.customerNameNepali.empty())
        h += "<div style=\"font-size: 16px; color: #444;\">" + esc(sale.customerNameNepali) + "</div>\n";
    // The first closing tag ends the customer column opened above; the last two end the salesman
    // column and the row that holds both.
    h += "</div>\n<div style=\"text-align: right;\">\n<div class=\"info-label\">SALESMAN / सेल्सम्यान:</div>\n<div>" +
         esc(sale.salesmanName) + "</div>\n</div>\n</div>\n";

    h += "<table>\n<tr><th style=\"text-align: left;\">Product / समान</th><th style=\"text-align: center;\">Unit</th>"
         "<th style=\"text-align: center;\">Qty / संख्या</th><th style=\"text-align: right;\">Total / जम्मा</th></tr>\n";
    // Added up while the rows are written and read again by the totals table below.
    double discounts = 0.0;
    for (std::size_t i = 0; i < sale.lineItems.size(); ++i) {
        const SalesLineItem& l = sale.lineItems[i];
        discounts += l.discount;
        std::string name = esc(l.productName);
        if (!l.productNameNepali.empty()) name += " / " + esc(l.productNameNepali);
        const std::string unit = l.sellingUnit.empty() ? "-" : esc(l.sellingUnit);
        // Even indexes are white and odd ones grey, so the first row is white. The std::string is
        // needed because two character pointers cannot be added.
        h += std::string("<tr style=\"background: ") + (i % 2 == 0 ? "#ffffff" : "#f8f9fa") + ";\">";
        h += "<td style=\"text-align: left;\">" + name + "</td>";
        h += "<td style=\"text-align: center;\">" + unit + "</td>";
        h += "<td style=\"text-align: center;\">" + fmt::quantity(l.quantity) + "</td>";
        // The discount belongs to the whole line, not to each unit: 3 units at 150 with a discount
        // of 50 give 400.
        h += "<td style=\"text-align: right;\">" + fmt::money(l.quantity * l.unitPrice - l.discount) + "</td></tr>\n";
    }
    h += "</table>\n";

    h += "<table class=\"totals-table\">\n";
    // A sale without discounts gets no discount row. The minus sign is literal text before the
    // positive sum.
    if (discounts > 0)
        h += "<tr><td>Discount</td><td style=\"text-align: right; color: #c62828;\">- " + fmt::money(discounts) +
             "</td></tr>\n";
    // The stored total is shown and is not recalculated from the rows above.
    h += "<tr class=\"total-row\"><td>TOTAL / जम्मा</td><td style=\"text-align: right;\">" +
         fmt::money(sale.totalAmount) + "</td></tr>\n</table>\n";

    const std::string status = settlement::statusLabel(sale);
    // Only this exact label turns the status green and every other one is orange, so a change of
    // the label's wording must be repeated here.
    const bool paid = status == "PAID";
    h += "<div class=\"payment-box\">\n";
    h += std::string("<div><div class=\"label\">Payment Status</div><div style=\"font-size: 13px; font-weight: bold; "
                     "color: ") +
         (paid ? "#2e7d32" : "#e65100") + ";\">" + status + "</div></div>\n";
    h += "<div style=\"text-align: center;\"><div class=\"label\">Cash Received</div><div style=\"font-size: 13px;\">" +
         fmt::money(sale.cashReceived) + "</div></div>\n";
    // Red while something is still owed; a credit of zero or less is green.
    h += std::string("<div style=\"text-align: right;\"><div class=\"label\">Balance Due</div><div style=\"font-size: "
                     "13px; font-weight: bold; color: ") +
         (sale.creditAmount > 0 ? "#c62828" : "#2e7d32") + ";\">" + fmt::money(sale.creditAmount) +
         "</div></div>\n</div>\n";

    // Presence is tested first, because the notes may be dereferenced only when they hold a value.
    if (sale.notes && !sale.notes->empty())
        h += "<div style=\"margin-top: 16px;\"><strong>Notes:</strong><br><span style=\"color: #666;\">" +
             esc(*sale.notes) + "</span></div>\n";

    h += "<div class=\"signature-row\">\n"
         "<div class=\"signature-box\"><div class=\"signature-line\"></div><div style=\"font-size: 11px;\">Customer "
         "Signature</div><div style=\"font-size: 10px; color: #666;\">ग्राहक हस्ताक्षर</div></div>\n"
         "<div class=\"signature-box\"><div class=\"signature-line\"></div><div style=\"font-size: 11px;\">Authorized "
         "Signature</div><div style=\"font-size: 10px; color: #666;\">अधिकृत हस्ताक्षर</div></div>\n</div>\n";
    h += "<div class=\"footer\">Thank you for your business! / व्यापारको लागि धन्यवाद!</div>\n";
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace tallyvo::invoice_html
