// Cursors named by image file (PNG, TIFF or a cursor file with its hot
// spot) and the icon cache of the model's image files.
#pragma once

#include <QIcon>

#include "Base/Linear/Point.h"
#include "Base/Utility/String.h"
#include "UICommands/Entity.h"
#include "controlset_export.h"

class QCursor;

namespace krUI {

class ImageFile;

class CONTROLSET_API Cursor : public Entity {
public:
    Cursor(const krString::IString& name, const krString::IString& resourceName, const krLinear::Point2& hotspot);
    ~Cursor() override;

    // Makes the Qt cursor once; whether the cursor is valid.
    bool load();
    QCursor* getQCursor() const { return m_qcursor; }

    const krString::IString& getCursorName() const { return m_name; }
    const krString::IString& getResourceName() const { return m_resource; }
    const krLinear::Tuple2& getHotspot() const { return m_hotspot; }
    const krLinear::Tuple2& getSize() const { return m_size; }
    bool isValid() const { return m_valid; }
    void setHotspot(const krLinear::Point2& hotspot) { m_hotspot = krLinear::Tuple2(hotspot[0], hotspot[1]); }
    void setSize(const krLinear::Tuple2& size) { m_size = size; }

    static const krString::IString& getArrowCursorName();
    static const krString::IString& getCrosshairCursorName();

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    krString::IString m_name;
    krString::IString m_resource;
    krLinear::Tuple2 m_hotspot;
    krLinear::Tuple2 m_size;
    bool m_valid;
    QCursor* m_qcursor;
};

// The file opens and is a single-image cursor file.
CONTROLSET_API bool isFileValidCursor(const krString::IString& path);
// Hot spot and size from the header (set even when the next test fails);
// whether the size is positive and the hot spot lies inside it.
CONTROLSET_API bool getCursorFileInfo(const krString::IString& path, krLinear::Tuple2& hotspot,
                                      krLinear::Tuple2& size);

class CONTROLSET_API QtIcon {
public:
    QtIcon();
    QtIcon(const QtIcon& other);
    QtIcon& operator=(const QtIcon& other);
    virtual ~QtIcon();

    const ImageFile* getImageFile() const { return m_file.get(); }
    const QIcon& getQIcon() const { return m_icon; }

    // The cached icon of the file, valid until releaseIcons; NullError for
    // null.
    static QtIcon& fromImageFile(const ImageFile* file);
    static void releaseIcons();
    static int cachedIconCount();

private:
    explicit QtIcon(const ImageFile* file);

    QIcon m_icon;
    kr::Reference<const ImageFile> m_file;
};

}  // namespace krUI
