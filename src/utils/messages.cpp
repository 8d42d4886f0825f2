/*
 * Turns sales, receipts and customers into message texts, and phone numbers and texts into links.
 * The text builders collect their lines in order and let joinLines make one string of them; the
 * link builders clean the number and percent-encode the text. The two groups do not call each
 * other, so the caller passes a finished text on to smsLink or whatsAppLink. Nothing is stored
 * between calls, and outstanding totals are taken as given.
 */
#include "utils/messages.h"

#include <algorithm>
#include <cctype>

#include "utils/formats.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::messages {

namespace {

// A plain range test does not depend on the locale and accepts the negative char values that UTF-8
// bytes can have.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The line break goes between entries and not after the last, so an empty entry shows as a blank
// line and an empty list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

// Changes only ASCII letters and keeps all other bytes, so "cheque" becomes "CHEQUE" and UTF-8
// text stays intact.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// The order of the tests matters. "98-0000-0000" is reduced to ten digits and becomes
// "+9779800000000", but "0123456789", also ten long, meets the zero rule first and becomes
// "+977123456789". Input without digits or a plus gives an empty string.
std::string smsPhone(std::string_view phone) {
    std::string n;
    for (char c : phone)
        if (isDigit(c) || c == '+') n.push_back(c);
    if (!n.empty() && n.front() == '+') return n;
    if (!n.empty() && n.front() == '0') return "+977" + n.substr(1);
    if (n.size() == 10) return "+977" + n;
    return n;
}

// The result carries no plus sign: "+977 9800000000" and "09800000000" both give "9779800000000".
// The zero is dropped before the prefix is tested, so the test sees the number without it.
std::string whatsAppPhone(std::string_view phone) {
    std::string n;
    for (char c : phone)
        if (isDigit(c)) n.push_back(c);
    if (!n.empty() && n.front() == '0') n.erase(0, 1);
    if (n.rfind("977", 0) == 0) return n;
    return "977" + n;
}

// Works on bytes, not characters: a space becomes %20, a line break %0A, and a three-byte
// Devanagari letter nine output characters.
std::string encodeUriComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three output characters per byte is the worst case, so the string does not have to grow in
    // the loop.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative, and the shift below would then
        // index outside kHex.
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                          b == '-' || b == '_' || b == '.' || b == '!' || b == '~' || b == '*' || b == '\'' ||
                          b == '(' || b == ')';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

// Encoding the body keeps an ampersand or line break in the message from ending the parameter
// early.
std::string smsLink(std::string_view phone, std::string_view body) {
    return "sms:" + smsPhone(phone) + "?body=" + encodeUriComponent(body);
}

// The number needs no encoding because whatsAppPhone leaves only digits.
std::string whatsAppLink(std::string_view phone, std::string_view text) {
    return std::string("https://") + kWhatsAppHost + "/" + whatsAppPhone(phone) + "?text=" +
           encodeUriComponent(text);
}

// Only the view is narrowed, and the text is copied once at the end; input that is all blanks
// gives an empty string.
std::string trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string salesInvoiceSms(const SalesModel& sale, double totalOutstanding) {
    return joinLines({
        "Invoice #" + sale.invoiceNumber,
        "Date: " + fmt::dateWithBs(sale.saleDate),
        "Total: " + fmt::money(sale.totalAmount),
        "Paid: " + fmt::money(sale.cashReceived),
        "Balance Due: " + fmt::money(sale.creditAmount),
        "Your Total Outstanding: " + fmt::money(totalOutstanding),
        std::string("From: ") + kFirmName,
    });
}

// The outstanding amount is printed as passed in; the sales serve only to find the oldest one with
// credit, for the overdue line.
std::string paymentReminderSms(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                               double outstanding, const DateTime& now) {
    std::vector<std::string> lines = {
        "Payment Reminder",
        "Dear " + customer.name + ",",
        "Outstanding: " + fmt::money(outstanding),
    };
    // Points into the caller's vector, so nothing is copied. It stays null when no sale has credit
    // left, and the overdue line is then omitted.
    const SalesModel* oldest = nullptr;
    for (const auto& s : sales) {
        // Written as a negation so that a NaN amount is skipped as well as zero and negative ones.
        if (!(s.creditAmount > 0)) continue;
        // Strictly older only: the first of equal dates stays, as a stable sort keeps it.
        if (oldest == nullptr || s.saleDate < oldest->saleDate) oldest = &s;
    }
    if (oldest != nullptr) {
        lines.push_back("Overdue: " + std::to_string(fmt::daysOld(oldest->saleDate, now)) + " days (since " +
                        fmt::ddMMyyyy(oldest->saleDate) + " / " + NepaliDateHelper::formatBSOnly(oldest->saleDate) +
                        ")");
    }
    lines.push_back("Kindly clear the dues.");
    lines.push_back(std::string("From: ") + kFirmName);
    return joinLines(lines);
}

std::string receiptConfirmationSms(const ReceiptModel& receipt, double totalOutstanding) {
    std::vector<std::string> lines = {
        "Payment Received",
        "Amount: " + fmt::money(receipt.amount),
        "Mode: " + upper(receipt.paymentMode),
    };
    // Compares the mode as stored, in lower case, not the upper-case form shown above. A cheque
    // without a number gets no extra line.
    if (receipt.paymentMode == "cheque" && receipt.chequeNumber) lines.push_back("Cheque: " + *receipt.chequeNumber);
    lines.push_back("Date: " + fmt::dateWithBs(receipt.receiptDate));
    lines.push_back("Your Total Outstanding: " + fmt::money(totalOutstanding));
    lines.push_back(std::string("From: ") + kFirmName);
    return joinLines(lines);
}

// The asterisks are WhatsApp's marks for bold text. The total is not summed from the listed
// invoices; both come from the caller.
std::string whatsAppPaymentReminder(std::string_view customerName, const std::vector<InvoiceRef>& invoices,
                                    double totalOutstanding) {
    std::vector<std::string> lines = {
        "\U0001F514 *Payment Reminder*",
        "",
        "Dear *" + std::string(customerName) + "*,",
        "",
        std::string("This is a friendly reminder from *") + kFirmName + "* regarding your outstanding balance.",
        "",
        "\U0001F4B0 *Outstanding Amount: " + fmt::money(totalOutstanding) + "*",
    };
    if (!invoices.empty()) {
        lines.push_back("");
        lines.push_back("\U0001F4CB *Pending Invoices:*");
        for (const auto& inv : invoices)
            lines.push_back("  \u2022 " + inv.invoiceNumber + " \u2014 " + fmt::money(inv.amount) + " (" +
                            fmt::ddMMyyyy(inv.date) + ")");
    }
    lines.push_back("");
    lines.push_back("We would appreciate your earliest payment at your convenience.");
    lines.push_back("");
    lines.push_back("Thank you for your continued business! \U0001F64F");
    lines.push_back("");
    lines.push_back(std::string("\u2014 ") + kFirmName);
    return trimmed(joinLines(lines));
}

std::string whatsAppInvoice(const SalesModel& sale) {
    std::vector<std::string> lines = {
        std::string("\U0001F9FE *Invoice from ") + kFirmName + "*",
        "",
        "Invoice #: *" + sale.invoiceNumber + "*",
        "Date: " + fmt::ddMMyyyy(sale.saleDate),
        "Customer: " + sale.customerName,
        "",
        "\U0001F4E6 *Items:*",
    };
    // All items form one entry with its own line breaks, so a sale without items still adds one
    // blank line here.
    std::string items;
    for (std::size_t i = 0; i < sale.lineItems.size(); ++i) {
        const auto& l = sale.lineItems[i];
        if (i > 0) items.push_back('\n');
        items += "  \u2022 " + l.productName + " \u00D7" + fmt::quantity(l.quantity) + " = " +
                 fmt::money(l.quantity * l.unitPrice - l.discount);
    }
    lines.push_back(items);
    lines.push_back("");
    lines.push_back("\U0001F4B0 *Total: " + fmt::money(sale.totalAmount) + "*");
    lines.push_back("\u2705 Paid: " + fmt::money(sale.cashReceived));
    // When nothing is owed, an empty line takes the place of the due amount. Both branches must be
    // std::string for the conditional to compile.
    lines.push_back(sale.creditAmount > 0 ? "\u23F3 Due: " + fmt::money(sale.creditAmount) : std::string());
    lines.push_back("");
    lines.push_back("Thank you for your business! \U0001F64F");
    return trimmed(joinLines(lines));
}

}  // namespace tallyvo::messages
