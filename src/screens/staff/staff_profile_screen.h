#pragma once
// The people who work for the business: its application users and its
// staff who do not sign in, a user's figures and tabs (sales, receipts,
// commissions, trips or details, and the salary ledger), a staff member's
// details and ledger, the pay and "Set Monthly Salary" dialogs and the staff
// form. Console page 44, the accountant's card, and the page
// "StaffProfileScreen" that the user list pushes with a user (the back
// arrow then closes the page).

#include <functional>
#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/commission_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/trip_model.h"
#include "models/user_model.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace tallyvo {

class CardList;
class FirestoreService;
class PagedCards;

// The four lists of a seller's profile, newest first.
struct StaffProfileData {
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    std::vector<CommissionModel> commissions;
    std::vector<TripModel> trips;
};
// Reads them for `salesmanId` in the current business, the four at once.
StaffProfileData loadStaffProfileData(FirestoreService& fs, const std::string& salesmanId);

class StaffProfileScreen : public PageScaffold {
    Q_OBJECT
public:
    StaffProfileScreen(AppContext& ctx, std::optional<UserModel> user, QWidget* parent = nullptr);

    void loadStaffList();
    void openUser(const UserModel& user);
    void openStaff(const StaffMemberModel& staff);
    void backToList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Mode { List = 0, UserProfile = 1, StaffProfile = 2 };
    void setMode(Mode mode);
    void refreshBack();
    void showList();
    QWidget* userCard(const UserModel& user, QWidget* parent);
    QWidget* staffCard(const StaffMemberModel& staff, QWidget* parent);
    void loadProfileData();
    void buildUserProfile();
    void buildStaffProfile();
    void loadSalaryForAppUser();
    void loadSalaryForStaffMember();
    // Runs a ledger read; only the newest one is shown.
    void loadSalary(std::function<std::vector<StaffSalaryModel>()> work);
    void showSalary();
    QWidget* ledgerTable(QWidget* parent);
    void showPayDialog(const StaffSalaryModel& record);
    void showAddSalaryDialog();
    // Generates the user's months for the person and shows them, or why none fell due.
    void generateUserSalary(const StaffMemberModel& person, std::function<void()> done,
                            std::function<void(const QString&)> failed);
    void showStaffForm(const std::optional<StaffMemberModel>& staff);

    std::optional<UserModel> givenUser_;
    bool ready_ = false;
    Mode mode_ = List;
    int listGeneration_ = 0;
    int profileGeneration_ = 0;
    int salaryGeneration_ = 0;
    std::vector<UserModel> users_;
    std::vector<StaffMemberModel> staffMembers_;
    std::optional<UserModel> selectedUser_;
    std::optional<StaffMemberModel> selectedStaff_;
    bool loadingProfile_ = false;
    StaffProfileData data_;
    std::vector<StaffSalaryModel> salaryRecords_;
    bool loadingSalary_ = false;
    QString salaryError_;

    QStackedWidget* modes_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QLabel* listError_ = nullptr;
    CardList* people_ = nullptr;
    QPushButton* addStaff_ = nullptr;
    QWidget* userPage_ = nullptr;
    QWidget* staffPage_ = nullptr;
    QVBoxLayout* salaryHost_ = nullptr;
};

}  // namespace tallyvo
