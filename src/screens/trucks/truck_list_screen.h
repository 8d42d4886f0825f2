#pragma once
// "Vehicle Management": the firm's trucks with their haul-trip figures and
// warnings for papers due within seven days; a selected truck shows its
// profile (header, figures, and the Trips, Compliance and Expenses tabs),
// from which haul trips are started and opened. The truck dialog adds and
// edits trucks. Every read runs off the UI thread.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "screens/trucks/truck_rules.h"

class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class CardList;

class TruckListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit TruckListScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadTrucks();
    void selectTruck(const std::optional<TruckModel>& truck);
    void showTruckForm(const std::optional<TruckModel>& truck);
    void navigateToTripScreen(const std::optional<TruckTripModel>& trip);

    const std::vector<TruckModel>& trucks() const { return trucks_; }
    const truck_rules::Summaries& summaries() const { return summaries_; }
    const std::optional<TruckModel>& selectedTruck() const { return selected_; }

signals:
    // A load of the list has ended (well or not).
    void loaded();
    // The selected truck's trips have been read (or the read failed).
    void tripsLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void updateBar();
    void loadTrips();
    QWidget* truckCard(const TruckModel& truck);
    QWidget* buildProfile(const TruckModel& truck);
    QWidget* tripsTab(QWidget* parent);
    QWidget* complianceTab(const TruckModel& truck, QWidget* parent);
    QWidget* expensesTab(QWidget* parent);

    std::vector<TruckModel> trucks_;
    truck_rules::Summaries summaries_;
    bool loading_ = false;
    int loadGeneration_ = 0;
    std::optional<TruckModel> selected_;
    std::vector<TruckTripModel> trips_;
    bool tripsLoading_ = false;
    int tripsGeneration_ = 0;

    QStackedWidget* stack_;
    QWidget* emptyPage_;
    CardList* list_;
    QWidget* profileHost_;
    QVBoxLayout* profileLayout_;
    QToolButton* add_;
    QToolButton* refresh_;
    QToolButton* edit_;
};

}  // namespace tallyvo
