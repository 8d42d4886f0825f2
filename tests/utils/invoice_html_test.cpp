/*
 * Builds an invoice page from one fixture sale and checks the returned HTML by searching it for
 * fragments. The fixture puts tags, quotes and ampersands into its text fields, so the same sale
 * serves both the escaping checks and the layout checks. Later assertions use a changed copy of it
 * to show which parts disappear or change colour. Most checks compare exact text, including inline
 * styles, so a change of wording or colour in the template has to be made here too.
 */
#include "utils/invoice_html.h"

#include <gtest/gtest.h>

namespace tallyvo {
namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    // Resumes one character after the last hit, so overlapping matches would be counted as well.
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

SalesModel hostileSale() {
    SalesModel s;
    s.invoiceNumber = "INV-<b>\"1\"</b>";
    s.saleDate = DateTime::local(2024, 8, 5);
    s.customerName = "<script>alert('x')</script> & Co";
    s.customerNameNepali = "राम \"<i>\"";
    s.salesmanName = "Hari's";
    SalesLineItem a;
    a.productName = "Rice <img src=x onerror=alert(1)>";
    a.productNameNepali = "चामल & 'दाल'";
    a.sellingUnit = "Box<12>";
    a.quantity = 2;
    a.unitPrice = 600;
    SalesLineItem b;
    b.productName = "Oil";
    b.quantity = 2.5;
    b.unitPrice = 100;
    b.discount = 20;
    // The copy differs only in its discount. It gives the page a third row for the shading check
    // and a second discount to add up.
    SalesLineItem c = b;
    c.discount = 5.5;
    s.lineItems = {a, b, c};
    // The lines themselves come to 1200 + 230 + 244.5 = 1674.5, so a total recomputed from them
    // could not pass for the stored 1000.
    s.totalAmount = 1000;  // stored total printed as is
    s.cashReceived = 400;
    s.creditAmount = 600;
    s.paymentStatus = PaymentStatus::partial;
    s.notes = "</div><script>x</script>";
    return s;
}

TEST(InvoiceHtml, EscapesInOrder) {
    // An ampersand must not be replaced after the other characters, or the "&lt;" made from "<"
    // would turn into "&amp;lt;".
    EXPECT_EQ(invoice_html::esc("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
    // Text that already looks escaped is escaped again, so the reader sees exactly what was typed.
    EXPECT_EQ(invoice_html::esc("&amp;"), "&amp;amp;");
    EXPECT_EQ(invoice_html::esc("राम"), "राम");
}

TEST(InvoiceHtml, HostileNamesNeverBecomeMarkup) {
    const std::string h = invoice_html::build(hostileSale());
    // These searches cover the whole page, so the template itself must not use these tags either.
    EXPECT_EQ(h.find("<script"), std::string::npos);
    EXPECT_EQ(h.find("<img"), std::string::npos);
    EXPECT_EQ(h.find("<b>"), std::string::npos);
    EXPECT_EQ(h.find("<i>"), std::string::npos);
    EXPECT_NE(h.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(h.find("Rice &lt;img src=x onerror=alert(1)&gt; / चामल &amp; &#39;दाल&#39;"), std::string::npos);
    EXPECT_NE(h.find("Box&lt;12&gt;"), std::string::npos);
    EXPECT_NE(h.find("Hari&#39;s"), std::string::npos);
    EXPECT_NE(h.find("INV-&lt;b&gt;&quot;1&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(h.find("&lt;/div&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(h.find("@import"), std::string::npos);  // nothing fetched from the network
    EXPECT_EQ(h.find("http"), std::string::npos);
}

TEST(InvoiceHtml, RowsTotalsAndPayment) {
    const std::string h = invoice_html::build(hostileSale());
    EXPECT_NE(h.find("<html lang=\"ne\">"), std::string::npos);
    EXPECT_NE(h.find("Date: 05/08/2024 (2081 Shrawan 21)"), std::string::npos);
    // Three rows alternate white, grey, white. The counts hold only while no other part of the
    // page uses these two backgrounds.
    EXPECT_EQ(count(h, "background: #ffffff"), 2);
    EXPECT_EQ(count(h, "background: #f8f9fa"), 1);
    EXPECT_NE(h.find(">-</td>"), std::string::npos);  // no unit
    EXPECT_NE(h.find(">2.0</td>"), std::string::npos);
    EXPECT_NE(h.find("Rs.1,200.00"), std::string::npos);
    // 20 + 5.5 from the two oil lines.
    EXPECT_NE(h.find("- Rs.25.50"), std::string::npos);  // sum of discounts
    EXPECT_NE(h.find("TOTAL / जम्मा</td><td style=\"text-align: right;\">Rs.1,000.00"), std::string::npos);
    EXPECT_NE(h.find("#e65100;\">PARTIAL"), std::string::npos);
    EXPECT_NE(h.find("#c62828;\">Rs.600.00"), std::string::npos);
    EXPECT_NE(h.find("Notes:"), std::string::npos);
    EXPECT_EQ(h.find("Subtotal"), std::string::npos);

    SalesModel plain = hostileSale();
    // Taken by reference, so the discounts in the sale itself are cleared and the discount row has
    // nothing to show.
    for (auto& l : plain.lineItems) l.discount = 0;
    plain.notes = "";
    plain.customerNameNepali.clear();
    plain.creditAmount = 0;
    plain.paymentStatus = PaymentStatus::paid;
    const std::string p = invoice_html::build(plain);
    EXPECT_EQ(p.find(">Discount<"), std::string::npos);
    EXPECT_EQ(p.find("Notes:"), std::string::npos);
    EXPECT_EQ(p.find("font-size: 16px; color: #444"), std::string::npos);
    EXPECT_NE(p.find("#2e7d32;\">PAID"), std::string::npos);
    // With nothing owed the credit amount is still printed, but in the green used for PAID instead
    // of red.
    EXPECT_NE(p.find("#2e7d32;\">Rs.0.00"), std::string::npos);
}

}  // namespace
}  // namespace tallyvo
