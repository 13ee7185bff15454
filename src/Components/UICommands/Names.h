// Texts and file references of the UI model, shared by counted reference
// between the objects that show them. The mutable kinds and the image file
// tell their holders when they change; the others never change.
#pragma once

#include "Base/Utility/String.h"
#include "UICommands/Entity.h"

namespace krUI {

// The fixed identifier of a named entity (narrow text).
class CMDSTAGE_API Name : public Entity {
public:
    Name();
    explicit Name(const krString::CString& text);
    ~Name() override;

    bool isEmpty() const { return m_text.isEmpty(); }
    const char* asChar() const { return m_text.asChar(); }
    const krString::CString& asString() const { return m_text; }

    bool operator==(const krString::CString& text) const;
    bool operator!=(const krString::CString& text) const;
    bool operator<(const krString::CString& text) const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    krString::CString m_text;
};

// NullError for a null argument.
CMDSTAGE_API bool equivalent(const Name* a, const Name* b);

class CMDSTAGE_API MutableName : public Name {
public:
    MutableName();
    explicit MutableName(const krString::CString& text);
    ~MutableName() override;

    // A changed text sends a Name message; an equal one nothing.
    void set(const krString::CString& text);
    void set(const Name* name);
    void erase();

    bool dump(DumpFile& file, int indent, const char* label) const override;
};

// A user-visible text.
class CMDSTAGE_API Label : public Entity {
public:
    Label();
    explicit Label(const krString::IString& text);
    // From the locale's multibyte code page.
    explicit Label(const krString::CString& text);
    explicit Label(const Label* other);
    ~Label() override;

    bool isEmpty() const { return m_text.isEmpty(); }
    const krwchar* asWChar() const { return m_text.asWChar(); }
    const char* asMultibyte() const { return m_text.asMultibyte(krString::MultibyteEncoding); }
    const char* asUTF8() const { return m_text.asUTF8(); }
    const krString::IString& asString() const { return m_text; }

    bool operator==(const krString::IString& text) const;
    bool operator!=(const krString::IString& text) const;
    bool operator<(const krString::IString& text) const;
    bool operator==(const krwchar* text) const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    krString::IString m_text;
};

CMDSTAGE_API bool equivalent(const Label* a, const Label* b);

class CMDSTAGE_API MutableLabel : public Label {
public:
    MutableLabel();
    explicit MutableLabel(const Label* other);
    explicit MutableLabel(const krString::IString& text);
    explicit MutableLabel(const krString::CString& text);
    ~MutableLabel() override;

    // A changed text sends a Label message; an equal one nothing.
    void set(const krString::IString& text);
    void set(const krString::CString& text);
    void set(const Label* label);
    void erase();

    bool dump(DumpFile& file, int indent, const char* label) const override;
};

// A label naming a help topic.
class CMDSTAGE_API HelpRef : public Label {
public:
    explicit HelpRef(const krString::IString& text);
    ~HelpRef() override;

    bool dump(DumpFile& file, int indent, const char* label) const override;
};

class CMDSTAGE_API Filename : public Entity {
public:
    explicit Filename(const krString::IString& path);
    explicit Filename(const Filename* other);
    ~Filename() override;

    const krwchar* asWChar() const { return m_path.asWChar(); }
    const char* asMultibyte() const { return m_path.asMultibyte(krString::MultibyteEncoding); }
    const char* asUTF8() const { return m_path.asUTF8(); }
    const krString::IString& asString() const { return m_path; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    krString::IString m_path;
};

// Exact comparison of the path texts; NullError for a null argument.
CMDSTAGE_API bool equivalent(const Filename* a, const Filename* b);

// An icon or picture given by a file name.
class CMDSTAGE_API ImageFile : public NamedEntity {
public:
    explicit ImageFile(Filename* filename);
    ~ImageFile() override;

    Filename* getFilename() const { return m_filename.get(); }
    // Another file name sends a Value message.
    void setFilename(Filename* filename);

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    kr::Reference<Filename> m_filename;
};

// False when either is null.
CMDSTAGE_API bool equivalent(const ImageFile* a, const ImageFile* b);

}  // namespace krUI
