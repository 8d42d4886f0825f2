// Trucks with their haul trips, staff, and the salary months that fall due
// on the 18th.

#include <gtest/gtest.h>

#include "services/service_error.h"
#include "services/staff_member_service.h"
#include "services/truck_service.h"
#include "store_test_support.h"

namespace tallyvo::testing {
namespace {

// Checks trucks with their haul trips, and staff with their monthly salaries, by calling the
// services and then reading the stored documents. Records made through a service are stamped with
// the current business, B1, so those of another business are put into the database directly. The
// truck cases follow a trip from its start to completion, after which saving it is refused. The
// staff cases pin the clock, generate the months that have fallen due and then pay them, which
// works once for a month.
TruckTripModel haul(std::string id, std::string truckId, TruckTripStatus status, double income, double expenses,
                    DateTime start) {
    TruckTripModel t;
    t.id = std::move(id);
    t.truckId = std::move(truckId);
    t.status = status;
    t.totalIncome = income;
    t.totalExpenses = expenses;
    t.profit = 999;  // never used by the summary
    t.startTime = start;
    return t;
}

// The business is set before any truck call, because the service writes it into new documents and
// uses it to choose what it lists.
class TruckServiceTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("B1");
        trucks_ = std::make_unique<TruckService>(*fs_);
    }
    std::unique_ptr<TruckService> trucks_;
};

TEST_F(TruckServiceTest, TrucksAndTripsAreKeptToTheBusiness) {
    TruckModel truck;
    truck.id = "t1";
    truck.name = "Tata";
    truck.createdAt = DateTime::local(2024, 1, 1);
    trucks_->createTruck(truck);
    EXPECT_EQ(stored("trucks", "t1")["businessId"], "B1");
    EXPECT_EQ(stored("trucks", "t1")["createdAt"], truck.createdAt.toIso());  // as the caller set it
    // Written past the service, which would have stamped it B1. It stands in the same collection
    // as t1, so the list below has to leave it out by business.
    Json theirs = truck.toJson();
    theirs["businessId"] = "B2";
    put("trucks", "t2", theirs);
    EXPECT_EQ(idsOf(trucks_->getTrucks()), (std::vector<std::string>{"t1"}));

    truck.name = "Tata 407";
    trucks_->updateTruck(truck);
    EXPECT_EQ(stored("trucks", "t1")["name"], "Tata 407");
    // The same truck under an id that was never stored: an update needs an existing document and
    // does not create one.
    truck.id = "gone";
    EXPECT_THROW(trucks_->updateTruck(truck), DatabaseError);

    trucks_->createTruckTrip(haul("h1", "t1", TruckTripStatus::active, 0, 0, DateTime::local(2025, 3, 1)));
    trucks_->createTruckTrip(haul("h2", "t1", TruckTripStatus::active, 0, 0, DateTime::local(2025, 3, 9)));
    trucks_->createTruckTrip(haul("h3", "t9", TruckTripStatus::active, 0, 0, DateTime::local(2025, 3, 5)));
    EXPECT_EQ(stored("truck_trips", "h1")["businessId"], "B1");
    // Trips come with the latest start first, so h2 of 9 March stands before h1 of 1 March
    // although it was created later. h3 belongs to truck t9 and is left out.
    EXPECT_EQ(idsOf(trucks_->getTruckTrips("t1")), (std::vector<std::string>{"h2", "h1"}));
}

TEST_F(TruckServiceTest, ProfitSummaryCountsCompletedTripsOnly) {
    // A truck without completed trips still gets all four keys, each at zero, so a caller need not
    // treat an empty result apart.
    EXPECT_EQ(trucks_->getTruckProfitSummary("t1"),
              (RealMap{{"totalIncome", 0.0}, {"totalExpenses", 0.0}, {"profit", 0.0}, {"totalTrips", 0.0}}));
    const DateTime d = DateTime::local(2025, 3, 1);
    trucks_->createTruckTrip(haul("h1", "t1", TruckTripStatus::completed, 5000, 1200, d));
    trucks_->createTruckTrip(haul("h2", "t1", TruckTripStatus::completed, 3000, 800, d));
    trucks_->createTruckTrip(haul("h3", "t1", TruckTripStatus::active, 4000, 0, d));
    const RealMap s = trucks_->getTruckProfitSummary("t1");
    // Income is 5000 + 3000 and expenses are 1200 + 800, so the profit is 6000. Adding up the
    // stored profit fields would have given 1998, and counting the active trip h3 would have
    // raised the income to 12000.
    EXPECT_EQ(s, (RealMap{{"totalIncome", 8000.0}, {"totalExpenses", 2000.0}, {"profit", 6000.0}, {"totalTrips", 2.0}}));
    // Key order is part of the answer.
    EXPECT_EQ(s.begin()->first, "totalIncome");
}

// The trip screen's save: a retried start writes the one trip again; a
// completed trip is never written again, whoever saves it.
TEST_F(TruckServiceTest, TripSaveRefusesACompletedTrip) {
    const DateTime d = DateTime::local(2025, 3, 1);
    TruckTripModel trip = haul("h1", "t1", TruckTripStatus::active, 0, 0, d);
    trucks_->saveTruckTrip(trip, true);
    // The trip keeps its id on a retry, so the second save lands on the same document and the list
    // still has one trip.
    trucks_->saveTruckTrip(trip, true);  // the same start again
    EXPECT_EQ(trucks_->getTruckTrips("t1").size(), 1u);
    EXPECT_EQ(stored("truck_trips", "h1")["businessId"], "B1");

    TruckTripModel done = haul("h1", "t1", TruckTripStatus::completed, 5000, 1200, d);
    // Completing is an ordinary save of an existing trip; the refusal depends on the status
    // already stored, not on the one being saved.
    trucks_->saveTruckTrip(done, false);
    // Tried with both flags, because a late retry of the start arrives as new and would otherwise
    // put the finished trip back to active with no income.
    for (bool isNew : {true, false}) {
        try {
            trucks_->saveTruckTrip(trip, isNew);
            ADD_FAILURE() << "a completed trip was written again";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), "This trip is already completed");
        }
    }
    EXPECT_EQ(stored("truck_trips", "h1")["status"], "completed");
    EXPECT_EQ(trucks_->getTruckProfitSummary("t1")["totalIncome"], 5000.0);

    Json theirs = haul("h9", "t1", TruckTripStatus::active, 0, 0, d).toJson();
    theirs["businessId"] = "B2";
    put("truck_trips", "h9", theirs);
    // The id exists but belongs to B2, so the save is refused and the document keeps its business.
    EXPECT_THROW(trucks_->saveTruckTrip(haul("h9", "t1", TruckTripStatus::active, 0, 0, d), false), ServiceError);
    // A trip saved as not new must already be stored; a missing one is refused rather than
    // created.
    EXPECT_THROW(trucks_->saveTruckTrip(haul("gone", "t1", TruckTripStatus::active, 0, 0, d), false), ServiceError);
    EXPECT_EQ(stored("truck_trips", "h9")["businessId"], "B2");
}

// The helpers turn salary records into plain lists of months, so a test can compare what was
// returned with what was stored.
class StaffServiceTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("B1");
        staff_ = std::make_unique<StaffMemberService>(*fs_);
    }
    static StaffMemberModel person(std::string id, DateTime joined, double salary = 15000) {
        StaffMemberModel p;
        p.id = std::move(id);
        p.name = "Bishnu";
        p.salary = salary;
        p.joiningDate = joined;
        return p;
    }
    // Keeps the order of the records, so comparing two lists checks their order as well as their
    // months.
    static std::vector<std::string> monthsOf(const std::vector<StaffSalaryModel>& records) {
        std::vector<std::string> months;
        for (const auto& r : records) months.push_back(r.monthYear);
        return months;
    }
    std::vector<std::string> storedMonths(const std::string& personId) {
        return monthsOf(staff_->getSalaryRecords(personId));
    }
    std::unique_ptr<StaffMemberService> staff_;
};

TEST_F(StaffServiceTest, StaffListIsSortedAndKeptToTheBusiness) {
    for (auto [id, name, active] : {std::tuple{"a", "ram", true}, std::tuple{"b", "Hari", true},
                                    std::tuple{"c", "Zed", false}}) {
        StaffMemberModel s = person(id, DateTime::local(2024, 1, 1));
        s.name = name;
        s.isActive = active;
        staff_->addStaff(s);
    }
    Json theirs = person("d", DateTime::local(2024, 1, 1)).toJson();
    theirs["businessId"] = "B2";
    put("staff", "d", theirs);
    EXPECT_EQ(stored("staff", "a")["businessId"], "B1");
    // Names compare by character code, in which capitals precede small letters: Hari, then ram.
    // Zed is inactive and is left out unless false is passed, and then it falls between the two.
    EXPECT_EQ(idsOf(staff_->getStaffMembers()), (std::vector<std::string>{"b", "a"}));  // capitals first
    EXPECT_EQ(idsOf(staff_->getStaffMembers(false)), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_THROW(staff_->updateStaff(person("missing", DateTime::local(2024, 1, 1))), DatabaseError);
}

// A month counts when its 18th is not before the day of joining and has been reached by now.
// Joining on 25 January therefore starts with February, while joining on 18 January at 15:00 still
// earns January, since the day decides and not the hour.
TEST_F(StaffServiceTest, MonthsFallDueOnThe18th) {
    struct Case {
        DateTime joined;
        DateTime today;
        std::vector<std::string> months;
    };
    const std::vector<Case> cases = {
        {DateTime::local(2025, 1, 10), DateTime::local(2025, 3, 20), {"2025-01", "2025-02", "2025-03"}},
        {DateTime::local(2025, 1, 25), DateTime::local(2025, 3, 20), {"2025-02", "2025-03"}},
        {DateTime::local(2025, 1, 18, 15), DateTime::local(2025, 1, 20), {"2025-01"}},
        {DateTime::local(2024, 11, 5), DateTime::local(2025, 2, 20), {"2024-11", "2024-12", "2025-01", "2025-02"}},
        {DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 17, 23, 59, 59), {}},
        {DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 18), {"2025-03"}},  // at 00:00 exactly
        {DateTime::local(2026, 1, 1), DateTime::local(2025, 3, 20), {}},         // joins in the future
    };
    int n = 0;
    for (const auto& c : cases) {
        // The pin lasts for one pass of the loop, so each case runs under its own date.
        clock::ScopedNow pin(c.today);
        // A fresh id for each case keeps the months stored by earlier cases out of this one's
        // records.
        const std::string id = "p" + std::to_string(n++);
        const auto result = staff_->generatePendingSalaries(person(id, c.joined));
        EXPECT_EQ(monthsOf(result), c.months) << id;
        EXPECT_EQ(storedMonths(id), c.months) << id;
    }
    clock::ScopedNow pin(DateTime::local(2025, 3, 20));
    const auto result = staff_->generatePendingSalaries(person("x", DateTime::local(2025, 1, 10), 12000));
    // The oldest month comes first. The reference points into result, which has to stay alive
    // while jan is used.
    const StaffSalaryModel& jan = result.front();
    // The id is built from the person and the month, so generating again meets the same document
    // instead of adding a second one.
    EXPECT_EQ(jan.id, "x_2025-01");
    EXPECT_EQ(jan.dueDate, DateTime::local(2025, 1, 18));
    EXPECT_EQ(jan.status, SalaryStatus::due);
    EXPECT_DOUBLE_EQ(jan.amount, 12000);
    EXPECT_EQ(stored("staff_salaries", "x_2025-01")["businessId"], "B1");
}

TEST_F(StaffServiceTest, StoredMonthsAreNeverWrittenAgain) {
    clock::ScopedNow pin(DateTime::local(2025, 2, 20));
    StaffSalaryModel feb;
    feb.id = "p_2025-02";
    feb.staffId = "p";
    feb.monthYear = "2025-02";
    // Differs from the 15000 that person() gives, so a February written again would show in the
    // amount as well as in the status.
    feb.amount = 9000;
    feb.dueDate = DateTime::local(2025, 2, 18);
    staff_->addSalaryRecord(feb);
    // The arguments are the note, who paid, the method and the record id. All are strings, so a
    // swapped pair would still compile.
    staff_->paySalary("cash at shop", "Owner", "cash", feb.id);

    const auto result = staff_->generatePendingSalaries(person("p", DateTime::local(2025, 1, 10)));
    // The result holds the February already stored along with the January just made, not the new
    // months alone.
    EXPECT_EQ(monthsOf(result), (std::vector<std::string>{"2025-01", "2025-02"}));
    const Json paid = stored("staff_salaries", feb.id);
    EXPECT_EQ(paid["status"], "paid");
    EXPECT_EQ(paid["amount"], 9000.0);

    // A failed read stops the generation before anything is written.
    db_->collection("staff_salaries").doc("p_2025-01").remove();
    db_->setUnavailable(true);
    EXPECT_THROW(staff_->generatePendingSalaries(person("p", DateTime::local(2025, 1, 10))), DatabaseError);
    // The same failure that stops the generation gives an empty list here, so an empty answer from
    // this call does not prove that there are no records.
    EXPECT_TRUE(staff_->getSalaryRecords("p").empty());  // the lenient read
    db_->setUnavailable(false);
    EXPECT_EQ(stored("staff_salaries", feb.id)["status"], "paid");
    EXPECT_FALSE(db_->collection("staff_salaries").doc("p_2025-01").get().exists());
}

TEST_F(StaffServiceTest, AMonthIsPaidOnce) {
    clock::ScopedNow pin(DateTime::local(2025, 3, 20, 10, 5));
    staff_->generatePendingSalaries(person("p", DateTime::local(2025, 3, 1)));
    staff_->paySalary("March", "Owner", "bank", "p_2025-03");
    const Json paid = stored("staff_salaries", "p_2025-03");
    EXPECT_EQ(paid["status"], "paid");
    EXPECT_EQ(paid["paidDate"], "2025-03-20T10:05:00.000");
    EXPECT_EQ(paid["paidBy"], "Owner");
    EXPECT_EQ(paid["paymentMethod"], "bank");
    EXPECT_EQ(paid["notes"], "March");
    // Payment changes its own fields and leaves the rest of the record as it was.
    EXPECT_EQ(paid["monthYear"], "2025-03");

    // The second payment is refused before it changes anything, so the first payer's name stays.
    EXPECT_THROW(staff_->paySalary("again", "Accountant", "cash", "p_2025-03"), ServiceError);
    EXPECT_EQ(stored("staff_salaries", "p_2025-03")["paidBy"], "Owner");
    try {
        // An unknown record gives a database error with its own code, which tells it apart from
        // the service error for a month already paid.
        staff_->paySalary("", "", "", "nobody_2025-03");
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::NotFound);
    }
}

}  // namespace
}  // namespace tallyvo::testing
