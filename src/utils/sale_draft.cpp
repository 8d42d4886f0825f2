#include "utils/sale_draft.h"

#include <algorithm>
#include <cmath>

#include "utils/formats.h"
#include "utils/messages.h"

namespace tallyvo::sale_draft {

double lineTotal(const SalesLineItem& line) { return line.quantity * line.unitPrice - line.discount; }

double billTotal(const std::vector<SalesLineItem>& lines) {
    double sum = 0.0;
    for (const auto& l : lines) sum += lineTotal(l);
    return sum;
}

double lineProfit(const SalesLineItem& line) {
    return (line.unitPrice - line.costPrice * line.conversionFactor) * line.quantity - line.discount;
}

double billProfit(const std::vector<SalesLineItem>& lines) {
    double sum = 0.0;
    for (const auto& l : lines) sum += lineProfit(l);
    return sum;
}

double margin(const std::vector<SalesLineItem>& lines) {
    const double total = billTotal(lines);
    return total > 0 ? billProfit(lines) / total * 100.0 : 0.0;
}

double cashFromText(std::string_view text) {
    const double v = fmt::readNumberOr(text, 0.0);
    return v > 0 ? v : 0.0;
}

PaymentStatus paymentStatusFor(double total, double cash) {
    if (cash >= total) return PaymentStatus::paid;
    if (cash > 0) return PaymentStatus::partial;
    return PaymentStatus::credit;
}

PaymentSplit paymentSplit(double total, double cash) {
    PaymentSplit s;
    s.total = total;
    s.cash = cash;
    s.credit = total - cash;
    s.status = paymentStatusFor(total, cash);
    if (total > 0) {
        s.barFraction = std::clamp(cash / total, 0.0, 1.0);
        // Whole shares that add to 100: each rounded on its own can make 101.
        s.cashPercent = std::round(std::clamp(cash / total * 100.0, 0.0, 100.0));
        s.creditPercent = 100.0 - s.cashPercent;
        s.showChange = cash > total;
        if (s.showChange) s.change = cash - total;
    }
    return s;
}

StoredAmounts storedAmounts(double total, double cash) {
    StoredAmounts a;
    a.totalAmount = total;
    a.cashReceived = std::max(0.0, std::min(cash, total));
    a.creditAmount = total - a.cashReceived;
    if (a.creditAmount < 0) a.creditAmount = 0.0;  // a negative total (never from the picker)
    a.paymentStatus = paymentStatusFor(total, cash);
    return a;
}

std::string localInvoiceNumber(std::int64_t epochMillis) { return "LOCAL-" + std::to_string(epochMillis); }

std::int64_t availableStock(const ProductModel& product, UserRole role,
                            const std::map<std::string, std::int64_t>& vanStock) {
    if (role == UserRole::salesman) {
        const auto it = vanStock.find(product.id);
        return it == vanStock.end() ? 0 : it->second;
    }
    return product.godownStock;
}

bool containsIgnoringCase(std::string_view text, std::string_view query) {
    return read::asciiLower(text).find(read::asciiLower(query)) != std::string::npos;
}

std::vector<ProductModel> pickerProducts(const std::vector<ProductModel>& products, UserRole role,
                                         const std::map<std::string, std::int64_t>& vanStock,
                                         std::string_view query) {
    std::vector<ProductModel> out;
    for (const auto& p : products) {
        if (role == UserRole::salesman && availableStock(p, role, vanStock) <= 0) continue;
        if (!query.empty() && !containsIgnoringCase(p.name, query) && !containsIgnoringCase(p.nameNepali, query))
            continue;
        out.push_back(p);
    }
    return out;
}

std::string unitLabel(const SellingUnit& unit, const std::string& baseUnit) {
    if (unit.factor == 1.0) return unit.name + " (base)";
    const bool whole = std::floor(unit.factor) == unit.factor;
    return unit.name + " (" + fmt::fixed(unit.factor, whole ? 0 : 1) + " " + baseUnit + ") \u2014 " +
           fmt::moneyPlain(unit.pricePerUnit, 0);
}

std::int64_t neededBaseUnits(double quantity, double factor) {
    return static_cast<std::int64_t>(std::ceil(quantity * factor - 1e-9));
}

SalesLineItem lineFor(const ProductModel& product, double quantity, double unitPrice, const SellingUnit& unit) {
    SalesLineItem l;
    l.productId = product.id;
    l.productName = product.name;
    l.productNameNepali = product.nameNepali;
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    l.discount = 0.0;
    l.commission = 0.0;
    l.costPrice = product.purchasePrice;
    l.sellingUnit = unit.name;
    l.conversionFactor = unit.factor;
    l.baseQuantity = quantity * unit.factor;
    return l;
}

std::string lineRefusal(const ProductModel& product, UserRole role,
                        const std::map<std::string, std::int64_t>& vanStock, double quantity, double unitPrice,
                        double factor, double discount, std::int64_t alsoOnBill) {
    const std::int64_t needed = neededBaseUnits(quantity, factor) + alsoOnBill;
    const std::int64_t available = availableStock(product, role, vanStock);
    if (available < needed) {
        if (role == UserRole::salesman) {
            const std::string& name = product.nameNepali.empty() ? product.name : product.nameNepali;
            return name + " समान भ्यानमा उपलब्ध छैन कृपया यो बिक्रीबाट हटाउनुहोस्";
        }
        return "Insufficient stock! Godown has only " + std::to_string(available) + " " + product.unit +
               " available.";
    }
    if (!(quantity > 0) || !std::isfinite(quantity)) return "Quantity must be greater than 0";
    if (!(unitPrice > 0) || !std::isfinite(unitPrice)) return "Selling Price must be greater than 0";
    if (!(discount >= 0) || !std::isfinite(discount)) return "Discount cannot be negative";
    if (discount > quantity * unitPrice + 1e-9) return "Discount cannot be more than the line amount";
    return {};
}

std::string billRefusal(const std::vector<SalesLineItem>& lines, const std::vector<ProductModel>& products,
                        UserRole role, const std::map<std::string, std::int64_t>& vanStock) {
    std::map<std::string, std::int64_t> taken;
    for (const auto& line : lines) {
        const auto it = std::find_if(products.begin(), products.end(),
                                     [&](const ProductModel& p) { return p.id == line.productId; });
        if (it == products.end()) return line.productName + " is no longer in the product list";
        const std::string refusal = lineRefusal(*it, role, vanStock, line.quantity, line.unitPrice,
                                                line.conversionFactor, line.discount, taken[line.productId]);
        if (!refusal.empty()) return refusal;
        taken[line.productId] += neededBaseUnits(line.quantity, line.conversionFactor);
    }
    return {};
}

PickOutcome pick(const ProductModel& product, UserRole role, const std::map<std::string, std::int64_t>& vanStock,
                 std::string_view quantityText, std::string_view priceText, const std::optional<SellingUnit>& unit) {
    PickOutcome out;
    const double quantity = fmt::readNumberOr(quantityText, 1.0);
    const double price = fmt::readNumberOr(priceText, product.salesPrice);
    const SellingUnit chosen = unit ? *unit : product.allSellingUnits().front();
    out.refusal = lineRefusal(product, role, vanStock, quantity, price, chosen.factor);
    if (!out.refusal.empty()) return out;
    out.line = lineFor(product, quantity, price, chosen);
    return out;
}

std::vector<SalesLineItem> linesFromOrder(const OrderModel& order, const std::vector<ProductModel>& products) {
    std::vector<SalesLineItem> out;
    for (const auto& ol : order.lineItems) {
        SalesLineItem l;
        l.productId = ol.productId;
        l.productName = ol.productName;
        l.productNameNepali = ol.productNameNepali;
        l.quantity = ol.quantity;
        l.unitPrice = ol.unitPrice;
        l.sellingUnit = ol.sellingUnit;
        l.conversionFactor = ol.conversionFactor;
        l.baseQuantity = ol.quantity * ol.conversionFactor;
        const auto it = std::find_if(products.begin(), products.end(),
                                     [&](const ProductModel& p) { return p.id == ol.productId; });
        l.costPrice = it == products.end() ? 0.0 : it->purchasePrice;
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<CustomerModel> filterCustomers(const std::vector<CustomerModel>& customers, std::string_view query) {
    if (query.empty()) return customers;
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (containsIgnoringCase(c.name, query) || containsIgnoringCase(c.phone, query) ||
            containsIgnoringCase(c.nameNepali, query))
            out.push_back(c);
    return out;
}

namespace {

void setSalesman(SalesModel& s, const SaleInput& in) {
    if (in.user != nullptr && in.user->role == UserRole::salesman) {
        s.salesmanId = in.user->id;
        s.salesmanName = in.user->name;
    } else if (in.selectedSalesman != nullptr) {
        s.salesmanId = in.selectedSalesman->id;
        s.salesmanName = in.selectedSalesman->name;
    } else {
        s.salesmanId = "";
        s.salesmanName = "Direct Sale";
    }
}

std::optional<std::string> notesOf(const std::string& text) {
    std::string t = messages::trimmed(text);
    if (t.empty()) return std::nullopt;
    return t;
}

void setCustomer(SalesModel& s, const CustomerModel* c) {
    if (c == nullptr) return;
    s.customerId = c->id;
    s.customerName = c->name;
    s.customerNameNepali = c->nameNepali;
}

}  // namespace

SalesModel newSale(const SaleInput& in, const std::string& id, const std::string& invoiceNumber,
                   const DateTime& now) {
    SalesModel s;
    s.id = id;
    // The device copy names its business, so the synchroniser can tell whose
    // it is whatever the connection was when it was saved.
    s.businessId = in.user != nullptr ? in.user->businessId : "";
    s.invoiceNumber = invoiceNumber;
    s.saleDate = now;
    setSalesman(s, in);
    setCustomer(s, in.customer);
    s.lineItems = in.lines;
    const StoredAmounts a = storedAmounts(billTotal(in.lines), in.cash);
    s.totalAmount = a.totalAmount;
    s.cashReceived = a.cashReceived;
    s.creditAmount = a.creditAmount;
    s.paymentStatus = a.paymentStatus;
    s.notes = notesOf(in.notes);
    s.commissionAmount = std::nullopt;
    s.commissionCalculated = false;
    if (in.user != nullptr) {
        s.createdByUserId = in.user->id;
        s.createdByRole = std::string(enumName(in.user->role));
    }
    s.isSynced = false;
    s.tripId = in.tripId;
    s.createdAt = now;
    s.updatedAt = now;
    return s;
}

SalesModel editedSale(const SalesModel& stored, const SaleInput& in, const DateTime& now) {
    SalesModel s = stored;
    if (s.businessId.empty() && in.user != nullptr) s.businessId = in.user->businessId;
    setSalesman(s, in);
    s.notes = notesOf(in.notes);
    s.commissionAmount = std::nullopt;
    s.commissionCalculated = false;
    if (in.user != nullptr) {
        s.createdByUserId = in.user->id;
        s.createdByRole = std::string(enumName(in.user->role));
    }
    s.isSynced = false;
    s.updatedAt = now;
    return s;
}

SalesModel withCommission(SalesModel sale, std::optional<double> totalCommission) {
    sale.commissionAmount = totalCommission;
    sale.commissionCalculated = totalCommission.has_value();
    return sale;
}

bool showsEstimate(const UserModel* user, const UserModel* selectedSalesman) {
    return (user != nullptr && user->role == UserRole::salesman) || selectedSalesman != nullptr;
}

SalesModel previewSale(const SaleInput& in, const DateTime& now) {
    SalesModel s;
    s.id = "preview";
    s.businessId = "";
    s.invoiceNumber = "preview";
    s.saleDate = now;
    s.createdAt = now;
    s.updatedAt = now;
    if (in.user != nullptr) {
        s.salesmanId = in.user->id;
        s.salesmanName = in.user->name;
        s.createdByRole = std::string(enumName(in.user->role));
        s.createdByUserId = in.user->id;
    }
    if ((in.user == nullptr || in.user->role != UserRole::salesman) && in.selectedSalesman != nullptr) {
        s.salesmanId = in.selectedSalesman->id;
        s.salesmanName = in.selectedSalesman->name;
        s.createdByRole = "salesman";
    }
    setCustomer(s, in.customer);
    s.lineItems = in.lines;
    const StoredAmounts a = storedAmounts(billTotal(in.lines), in.cash);
    s.totalAmount = a.totalAmount;
    s.cashReceived = a.cashReceived;
    s.creditAmount = a.creditAmount;
    s.paymentStatus = a.paymentStatus;
    s.commissionCalculated = false;
    s.isSynced = false;
    return s;
}

}  // namespace tallyvo::sale_draft
