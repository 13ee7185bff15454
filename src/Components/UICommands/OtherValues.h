// The non-numeric values: fonts, images, editable texts and lists of values
// at numeric positions. A font value never notifies; an image value reports
// its waiting state with State messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Utility/Vector.h"
#include "UICommands/Value.h"

namespace krUI {

class Label;
class MutableLabel;

class CMDSTAGE_API FontValue : public Value {
public:
    // The application's font family and normal size.
    FontValue();
    explicit FontValue(float size);
    FontValue(const krString::IString& family, float size);
    ~FontValue() override;

    static kr::Reference<FontValue> create();
    static kr::Reference<FontValue> create(float size);
    static kr::Reference<FontValue> create(const krString::IString& family, float size);

    const krString::IString& getFontName() const { return m_family; }
    krString::IString getFontName() { return m_family; }
    float getFontSize() const { return m_size; }
    void setFontSize(float size) { m_size = size; }
    bool getBold() const { return m_bold; }
    void setBold(bool bold) { m_bold = bold; }

    // Family and size; the bold flag stays the target's own.
    bool assign(const Value* other) override;
    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    krString::IString m_family;
    float m_size;
    bool m_bold;
};

class CMDSTAGE_API ImageValue : public Value {
public:
    // Images beyond this many pixels are refused: sizes come from the
    // clipboard and other processes.
    static constexpr size_t kMaxPixels = size_t(1) << 28;

    ImageValue();
    ImageValue(int width, int height);
    ~ImageValue() override;

    // Valid until the next setImageData, clear, reset or destruction.
    const unsigned char* getImageData() const { return m_pixels; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getBytesPerPixel() const { return m_bytesPerPixel; }
    bool haveSetImage() const { return m_imageSet; }
    bool waiting() const { return m_waiting; }

    void setWaiting(bool waiting);
    // Copies the pixels. Null pixels or an empty size reset the image.
    // ImplError, with nothing changed, for bytes per pixel outside 1 to 4
    // or an image larger than kMaxPixels.
    void setImageData(int width, int height, int bytesPerPixel, const void* pixels);
    // Frees the pixels, silently.
    void clear();

    void reset() override;
    bool assign(const Value* other) override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    size_t byteCount() const;

    int32_t m_width;
    int32_t m_height;
    int32_t m_bytesPerPixel;
    bool m_waiting;
    bool m_waitingUnreported;
    bool m_imageSet;
    unsigned char* m_pixels;
};

class CMDSTAGE_API TextValue : public Value {
public:
    TextValue();
    // NullError for null.
    explicit TextValue(const Label* label);
    ~TextValue() override;

    MutableLabel* getValue() { return m_label.get(); }
    const MutableLabel* getValue() const { return m_label.get(); }
    // After the text was changed in place: one Value message.
    void markChanged();
    // NullError for null; silent.
    void setDefault(const Label* label);
    const krString::IString& getDefault() const { return m_default; }

    void reset() override;
    // Shares the other value's label and copies its default.
    bool assign(const Value* other) override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    kr::Reference<MutableLabel> m_label;
    krString::IString m_default;
};

class CMDSTAGE_API ValueList : public Value {
public:
    ValueList();
    ~ValueList() override;

    int size() const { return m_values.size(); }
    // NullError for null. Silent.
    void addValue(double position, Value* value);
    // IndexError outside the list. Silent.
    void removeValue(int index);
    void clear();

    Value* getValue(int index);
    const Value* getValue(int index) const;
    double getPosition(int index) const;
    // The first entry within tolerance of the position; -1 when none.
    int findPosition(double position) const;

    void reset() override;
    // Entries past this list's length are clones of the other's; an entry
    // whose kind cannot be cloned is left out.
    bool assign(const Value* other) override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    void checkIndex(int index) const;

    kr::vector<kr::Reference<Value>> m_values;
    kr::vector<double> m_positions;
};

}  // namespace krUI
