#pragma once
// The system print dialog behind PrintFacility (Qt Print Support), and the
// one facility the screens use; tests put a recording one in its place.

#include <QPointer>
#include <QWidget>

#include "platform/files/print_facility.h"

namespace tallyvo {

// Opens the dialog without blocking; the document is painted onto the
// chosen printer (or into the file it names) from the paper's corner.
class SystemPrintFacility final : public PrintFacility {
public:
    explicit SystemPrintFacility(QWidget* parent = nullptr) : parent_(parent) {}
    void print(const QString& jobName, const QPageSize& pageSize, Paint paint, Done done) override;

private:
    QPointer<QWidget> parent_;
};

PrintFacility& printFacility();
// Null puts the system's dialog back.
void setPrintFacility(PrintFacility* facility);

}  // namespace tallyvo
