#pragma once
// Printing a finished paged document: the system print dialog, from which
// the user prints it or saves it to a file. Callers hold the interface, so
// tests record the job instead of showing a dialog.

#include <QByteArray>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QString>

#include <functional>
#include <vector>

namespace tallyvo {

class PrintFacility {
public:
    // Paints every page onto the device; raises on failure.
    using Paint = std::function<void(QPagedPaintDevice&)>;
    // An empty text when the document went to the printer, else the error.
    using Done = std::function<void(const QString& error)>;

    virtual ~PrintFacility();
    // Offers the document under `jobName` on paper of `pageSize`; when the
    // user prints, paints it and reports through `done`. A dialog closed
    // without printing reports nothing.
    virtual void print(const QString& jobName, const QPageSize& pageSize, Paint paint, Done done) = 0;
};

// Prints into PDF bytes at once and keeps every job (tests).
class RecordingPrintFacility final : public PrintFacility {
public:
    struct Job {
        QString name;
        QPageSize pageSize;
        QByteArray pdf;
    };
    void print(const QString& jobName, const QPageSize& pageSize, Paint paint, Done done) override;
    const std::vector<Job>& jobs() const { return jobs_; }
    // The next jobs behave as a dialog closed without printing.
    void setCancelled(bool cancelled) { cancelled_ = cancelled; }

private:
    std::vector<Job> jobs_;
    bool cancelled_ = false;
};

}  // namespace tallyvo
