// Seeds one business on a shared server's database, for trials of several
// program windows against one tallyvo-server (scripts/two-windows.sh):
//
//   seed_shared_business CONNINFO INSTANCE [salesman]
//
// The company account "office@zorbani.example" / "secret12", signed in on
// each device; then staff sign in by code and phone: the owner "Sita Sharma"
// (SITAS274, 9801234567) and the accountant "Ram Thapa" (RAMT0001,
// 9807654321). Two products with godown stock and a batch each, and one shop.
// With "salesman": also the salesman "Hari Karki" (HARI0001, 9812345678), who
// added the shop, with 10 bags of rice and 24 bottles of oil loaded into his
// van.
// Writes through the server's own account layer and document database, as
// sign-up and the product and customer forms would have.

#include <cstdio>
#include <exception>
#include <string>

#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/product_model.h"
#include "models/stock_batch.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/postgres_document_db.h"

using namespace tallyvo;

int main(int argc, char** argv) {
    const bool withSalesman = argc == 4 && std::string(argv[3]) == "salesman";
    if (argc != 3 && !withSalesman) {
        std::fprintf(stderr, "usage: %s CONNINFO INSTANCE [salesman]\n", argv[0]);
        return 2;
    }
    try {
        PostgresDocumentDatabase db(argv[1], argv[2]);
        LocalAccountStore accounts(db, nullptr);
        const std::string business = "zorbani";
        const DateTime now = clock::now();

        UserModel owner;
        owner.id = accounts.createEmailAccount("office@zorbani.example", "secret12");
        owner.name = "Sita Sharma";
        owner.email = "office@zorbani.example";
        owner.phone = "9801234567";
        owner.staffCode = "SITAS274";
        owner.businessId = business;
        owner.businessName = "Zorbani Suppliers";
        owner.role = UserRole::owner;
        owner.permissions = FlagMap{{"all", true}};
        owner.createdAt = owner.updatedAt = now;
        db.doc("users/" + owner.id).set(owner.toJson());

        UserModel accountant = owner;
        accountant.id = "accountant-ram";
        accountant.name = "Ram Thapa";
        accountant.email = "";
        accountant.phone = "9807654321";
        accountant.staffCode = "RAMT0001";
        accountant.role = UserRole::accountant;
        accountant.permissions = {};
        db.doc("users/" + accountant.id).set(accountant.toJson());

        UserModel salesman = accountant;
        salesman.id = "salesman-hari";
        salesman.name = "Hari Karki";
        salesman.phone = "9812345678";
        salesman.staffCode = "HARI0001";
        salesman.role = UserRole::salesman;
        if (withSalesman) db.doc("users/" + salesman.id).set(salesman.toJson());

        struct Item {
            const char* id;
            const char* name;
            double buy, sell;
            std::int64_t stock;
            std::int64_t van;
        };
        VanTransactionModel load;
        load.id = "opening-load-hari";
        load.businessId = business;
        load.type = VanTransactionType::loading;
        load.salesmanId = salesman.id;
        load.salesmanName = salesman.name;
        load.createdBy = owner.id;
        load.transactionDate = load.createdAt = now;
        for (const Item& item : {Item{"rice25", "Basmati Rice 25kg", 2200, 2500, 120, 10},
                                 Item{"oil1l", "Sunflower Oil 1L", 240, 280, 600, 24}}) {
            ProductModel p;
            p.id = item.id;
            p.businessId = business;
            p.name = item.name;
            p.category = "Grocery";
            p.purchasePrice = item.buy;
            p.salesPrice = item.sell;
            p.godownStock = withSalesman ? item.stock - item.van : item.stock;
            p.vanStock = withSalesman ? item.van : 0;
            load.items.push_back({item.id, item.name, "", item.van});
            p.openingStock = item.stock;
            p.createdAt = p.updatedAt = now;
            db.doc(std::string("products/") + item.id).set(p.toJson());

            StockBatch b;
            b.id = std::string("opening_") + item.id;
            b.businessId = business;
            b.productId = item.id;
            b.purchaseId = "opening";
            b.purchaseDate = now;
            b.originalQty = b.remainingQty = static_cast<double>(item.stock);
            b.landedCostPerUnit = item.buy;
            b.createdAt = now;
            db.doc("stock_batches/" + b.id).set(b.toJson());
        }

        CustomerModel shop;
        shop.id = "shop-sita-store";
        shop.businessId = business;
        shop.name = "Sita Store";
        shop.phone = "9811111111";
        shop.address = "Baneshwor, Kathmandu";
        shop.creditLimit = 50000;
        if (withSalesman) shop.createdBySalesmanId = salesman.id;
        shop.createdAt = shop.updatedAt = now;
        db.doc("customers/" + shop.id).set(shop.toJson());
        if (withSalesman) db.doc("van_transactions/" + load.id).set(load.toJson());
        std::printf("seeded business %s in instance %s\n", business.c_str(), argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_shared_business: %s\n", e.what());
        return 1;
    }
}
