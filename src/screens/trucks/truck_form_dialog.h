#pragma once
// "Add Vehicle" / "Edit Vehicle": a truck's name, plate, driver from the
// staff list, active flag, and its insurance, renewal and servicing papers
// in three sections that open and close. A save stores the whole truck and
// hands it to `onSaved`; a failed write keeps the dialog open.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/dialogs.h"
#include "models/staff_member_model.h"
#include "models/truck_model.h"
#include "screens/trucks/truck_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tallyvo {

struct AppContext;

class TruckFormDialog : public AppDialog {
    Q_OBJECT
public:
    TruckFormDialog(AppContext& ctx, std::optional<TruckModel> truck, std::vector<StaffMemberModel> staff,
                    std::function<void(const TruckModel&)> onSaved, QWidget* parent);

    void save();
    void setDate(const QString& field, const std::optional<DateTime>& date);

signals:
    // A save attempt has ended (true: stored).
    void saveEnded(bool stored);

private:
    truck_rules::TruckInput read() const;
    QWidget* section(const QString& name, const QString& title, bool open, QWidget* fields);
    QWidget* dateField(const QString& name, const QString& caption);
    void pickDate(const QString& field);
    void renderDates();
    std::optional<DateTime>* dateOf(const QString& field);

    AppContext& ctx_;
    std::optional<TruckModel> truck_;
    std::vector<StaffMemberModel> staff_;
    std::function<void(const TruckModel&)> onSaved_;
    truck_rules::TruckInput in_;
    std::string newId_;
    bool saving_ = false;

    QLineEdit* name_;
    QLineEdit* plate_;
    QComboBox* driver_;
    QCheckBox* active_ = nullptr;
    QLineEdit* provider_;
    QLineEdit* policy_;
    QLineEdit* premium_;
    QPlainTextEdit* renewalNotes_;
    QLineEdit* cost_;
    QLineEdit* interval_;
    QPlainTextEdit* servicingNotes_;
    QPushButton* save_;
};

}  // namespace tallyvo
