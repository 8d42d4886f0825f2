#pragma once
// "Needs Attention": the sales and receipts the books refused when they were
// pushed, each with the reason, not counted anywhere. The salesman sees his
// own (home, My Sales), the office the business's (Sales List). "Edit"
// opens the sale in the sales entry to post it again; "Drop" gives it up,
// once confirmed. Either resolves it for everyone, and every panel follows
// the business's list live, not at the next synchronisation. Hidden when
// there is none.

#include <QFrame>

#include "models/refused_record.h"
#include "platform/database/document_db.h"

class QVBoxLayout;

namespace tallyvo {

struct AppContext;

class NeedsAttentionPanel : public QFrame {
    Q_OBJECT
public:
    explicit NeedsAttentionPanel(AppContext& ctx, QWidget* parent = nullptr);
    ~NeedsAttentionPanel() override;
    // Reads the device's list again and redraws.
    void reload();
    int count() const { return count_; }

signals:
    // A record was resolved (figures that leave it out may change).
    void resolved();

private:
    // A burst of the synchroniser's changes reads the list once.
    void reloadSoon();
    QWidget* row(const RefusedRecord& r, bool office);
    void edit(const RefusedRecord& r);
    void confirmDrop(const RefusedRecord& r);
    void drop(const std::string& id);

    AppContext& ctx_;
    QVBoxLayout* rows_ = nullptr;
    int count_ = 0;
    bool reloadQueued_ = false;
    ListenerRegistration watch_;
};

}  // namespace tallyvo
