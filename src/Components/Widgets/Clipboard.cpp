#include "Widgets/Clipboard.h"

#include <cstring>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "UICommands/OtherValues.h"

namespace krUI {

namespace {
Clipboard* g_clipboard = nullptr;
}

Clipboard::Clipboard() = default;
Clipboard::~Clipboard() = default;

Clipboard& Clipboard::getInstance()
{
    if (!g_clipboard) {
        g_clipboard = new QtClipboard;
        g_clipboard->ref();
    }
    return *g_clipboard;
}

void Clipboard::destroy()
{
    if (Clipboard* c = g_clipboard) {
        g_clipboard = nullptr;
        c->unref();
    }
}

void Clipboard::openClipboard(bool) {}
void Clipboard::closeClipboard() {}
void Clipboard::writeTiffImageToClipboard(ImageValue*) {}
void Clipboard::writeImageToClipboard(ImageValue*) {}
bool Clipboard::hasImageInClipboard()
{
    return false;
}
void Clipboard::readImageFromClipboard(ImageValue*) {}

QtClipboard::QtClipboard() = default;
QtClipboard::~QtClipboard() = default;

void QtClipboard::openClipboard(bool empty)
{
    if (empty)
        QApplication::clipboard()->clear();
}

void QtClipboard::writeImageToClipboard(ImageValue* image)
{
    if (!image || image->getBytesPerPixel() != 4 || !image->getImageData())
        return;
    int w = image->getWidth();
    int h = image->getHeight();
    // Qt gets an image of its own: the clipboard and any pasted copy may
    // outlive the next write.
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return;
    const unsigned char* src = image->getImageData();
    size_t rowBytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = src + static_cast<size_t>(h - 1 - y) * rowBytes;
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x, s += 4)
            d[x] = qRgba(s[0], s[1], s[2], s[3]);
    }
    QMimeData* data = new QMimeData;
    data->setImageData(out);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data);
}

bool QtClipboard::hasImageInClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void QtClipboard::readImageFromClipboard(ImageValue* image)
{
    if (!image || !hasImageInClipboard())
        return;
    QImage in = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
    image->reset();
    if (in.isNull() || in.depth() != 32)
        return;
    // Straight colours, whatever form the image came in.
    if (in.format() != QImage::Format_ARGB32)
        in = in.convertToFormat(QImage::Format_ARGB32);
    int w = in.width();
    int h = in.height();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    size_t rowBytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(in.constScanLine(h - 1 - y));
        unsigned char* d = pixels.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < w; ++x, d += 4) {
            d[0] = static_cast<unsigned char>(qRed(s[x]));
            d[1] = static_cast<unsigned char>(qGreen(s[x]));
            d[2] = static_cast<unsigned char>(qBlue(s[x]));
            d[3] = static_cast<unsigned char>(qAlpha(s[x]));
        }
    }
    image->setImageData(w, h, 4, pixels.data());
}

}  // namespace krUI
