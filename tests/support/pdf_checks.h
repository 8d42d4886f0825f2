#pragma once
// Reading back the PDFs the program makes: poppler's tools (pdftotext,
// pdftoppm, pdffonts) and a cheap ink signature that tells Devanagari
// letters from rows of empty boxes.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyvo::pdf_checks {

inline void ensureGuiApp() {
    static int argc = 1;
    static char name[] = "test_services";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
}

// A tool's standard output, or "" when it did not finish.
inline QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes a document's bytes to `path` and gives its text, laid out as on
// the page ("" when it cannot be written or read).
inline QString savedPdfText(const QByteArray& pdf, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
    f.close();
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The share of dark pixels per column band.
inline std::vector<double> inkProfile(const QImage& img, int bands) {
    std::vector<double> out(static_cast<std::size_t>(bands), 0.0);
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    for (int x = 0; x < g.width(); ++x) {
        int dark = 0;
        for (int y = 0; y < g.height(); ++y) dark += g.constScanLine(y)[x] < 128 ? 1 : 0;
        out[static_cast<std::size_t>(x * bands / g.width())] += dark;
    }
    return out;
}

inline double inkDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double sa = 0, sb = 0, d = 0;
    for (double v : a) sa += v;
    for (double v : b) sb += v;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] / std::max(1.0, sa) - b[i] / std::max(1.0, sb));
    return d;
}

inline QImage qtDrawn(const QFont& font, const QString& text, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
    return img;
}

}  // namespace tallyvo::pdf_checks
