// Images on the system clipboard, through the UI model's image values
// (rows from the bottom up, bytes red, green, blue, alpha).
#pragma once

#include "UICommands/Entity.h"
#include "UICommands/Signal.h"
#include "controlset_export.h"

namespace krUI {

class ImageValue;

class CONTROLSET_API Clipboard : public Entity {
public:
    ~Clipboard() override;

    // Created on first use; on Linux the Qt form.
    static Clipboard& getInstance();
    static void destroy();

    // Fired whenever the system clipboard's contents change.
    Signal0 changedSignal;

    virtual void openClipboard(bool empty);
    virtual void closeClipboard();
    virtual void writeTiffImageToClipboard(ImageValue* image);
    virtual void writeImageToClipboard(ImageValue* image);
    virtual bool hasImageInClipboard();
    virtual void readImageFromClipboard(ImageValue* image);

protected:
    Clipboard();
};

// The Qt clipboard. Images cross it as straight (not premultiplied) ARGB,
// so what another program reads keeps every semi-transparent pixel.
class CONTROLSET_API QtClipboard : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;

    void openClipboard(bool empty) override;
    void writeImageToClipboard(ImageValue* image) override;
    bool hasImageInClipboard() override;
    void readImageFromClipboard(ImageValue* image) override;
};

}  // namespace krUI
