/*
 * Prints to memory: runs a job's paint function against a PDF writer, keeps the job in a list and
 * reports the outcome through the callback.
 */
#include "platform/files/print_facility.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>

#include <exception>

namespace tallyvo {

PrintFacility::~PrintFacility() = default;

void RecordingPrintFacility::print(const QString& jobName, const QPageSize& pageSize, Paint paint, Done done) {
    // Once cancelled, nothing is painted or recorded and done is not called.
    if (cancelled_) return;
    Job job{jobName, pageSize, {}};
    QString error;
    try {
        QBuffer buffer(&job.pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(720);
        writer.setTitle(jobName);
        writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        paint(writer);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The buffer that pointed into job.pdf is gone by now, so the job can be moved; a job whose
    // painting threw is recorded too.
    jobs_.push_back(std::move(job));
    if (done) done(error);
}

}  // namespace tallyvo
