/*
 * Holds narrow and wide texts and file paths as entities, and compares them by content, not by
 * address. The mutable kinds change the inherited text and then send a message, skipping both when
 * nothing would change; one string setter does the work and the other overloads delegate to it.
 * ImageFile refers to a path object and reports its replacement. Dumps write the base part first
 * and stop if that returns false.
 */
#include "UICommands/Names.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"

namespace krUI {

// ---- names ------------------------------------------------------------------

Name::Name() = default;
Name::Name(const krString::CString& text) : m_text(text) {}
Name::~Name() = default;

bool Name::operator==(const krString::CString& text) const
{
    return krString::equal(m_text, text);
}

bool Name::operator!=(const krString::CString& text) const
{
    return !krString::equal(m_text, text);
}

bool Name::operator<(const krString::CString& text) const
{
    return krString::less(m_text, text);
}

bool Name::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "value = \"%s\"\n", m_text.asChar());
    return true;
}

// Null is an error here, not merely unequal as in the ImageFile overload.
bool equivalent(const Name* a, const Name* b)
{
    if (!a || !b)
        throw NullError();
    return krString::equal(a->asString(), b->asString());
}

MutableName::MutableName() = default;
MutableName::MutableName(const krString::CString& text) : Name(text) {}
MutableName::~MutableName() = default;

void MutableName::set(const krString::CString& text)
{
    if (krString::equal(m_text, text))
        return;
    m_text = text;
    // Sent after the assignment, so receivers that read the name get the new text.
    Message m(this, Message::Name);
    sendMessage(m);
}

// Passing the object itself does nothing: its text equals m_text, so the string overload returns
// before assigning.
void MutableName::set(const Name* name)
{
    if (!name)
        throw NullError();
    set(name->asString());
}

void MutableName::erase()
{
    if (m_text.isEmpty())
        return;
    m_text.erase();
    Message m(this, Message::Name);
    sendMessage(m);
}

bool MutableName::dump(DumpFile& file, int indent, const char* label) const
{
    return Name::dump(file, indent, label);
}

// ---- labels -----------------------------------------------------------------

Label::Label() = default;
Label::Label(const krString::IString& text) : m_text(text) {}
Label::Label(const krString::CString& text) : m_text(text, krString::MultibyteEncoding) {}

// Takes the text, not the object, so later changes to a MutableLabel passed here do not reach this
// label.
Label::Label(const Label* other)
{
    if (!other)
        throw NullError();
    m_text = other->m_text;
}

Label::~Label() = default;

bool Label::operator==(const krString::IString& text) const
{
    return krString::equal(m_text, text);
}

bool Label::operator!=(const krString::IString& text) const
{
    return !krString::equal(m_text, text);
}

bool Label::operator<(const krString::IString& text) const
{
    return krString::less(m_text, text);
}

bool Label::operator==(const krwchar* text) const
{
    return krString::equal(m_text, krString::IString(text));
}

bool Label::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    // The format needs narrow characters, so the wide text is converted first.
    file.printf(indent + 1, "value = \"%s\"\n", m_text.asMultibyte(krString::MultibyteEncoding));
    return true;
}

bool equivalent(const Label* a, const Label* b)
{
    if (!a || !b)
        throw NullError();
    return krString::equal(a->asString(), b->asString());
}

MutableLabel::MutableLabel() = default;

// Gives a changeable label starting from one that may be fixed; the base constructor refuses null.
MutableLabel::MutableLabel(const Label* other) : Label(other) {}
MutableLabel::MutableLabel(const krString::IString& text) : Label(text) {}
MutableLabel::MutableLabel(const krString::CString& text) : Label(text) {}
MutableLabel::~MutableLabel() = default;

void MutableLabel::set(const krString::IString& text)
{
    if (krString::equal(m_text, text))
        return;
    m_text = text;
    Message m(this, Message::Label);
    sendMessage(m);
}

// Converts first, so the test for a change compares wide texts.
void MutableLabel::set(const krString::CString& text)
{
    set(krString::IString(text, krString::MultibyteEncoding));
}

void MutableLabel::set(const Label* label)
{
    if (!label)
        throw NullError();
    set(label->asString());
}

void MutableLabel::erase()
{
    if (m_text.isEmpty())
        return;
    m_text.erase();
    Message m(this, Message::Label);
    sendMessage(m);
}

bool MutableLabel::dump(DumpFile& file, int indent, const char* label) const
{
    return Label::dump(file, indent, label);
}

HelpRef::HelpRef(const krString::IString& text) : Label(text) {}
HelpRef::~HelpRef() = default;

bool HelpRef::dump(DumpFile& file, int indent, const char* label) const
{
    return Label::dump(file, indent, label);
}

// ---- file names -------------------------------------------------------------

Filename::Filename(const krString::IString& path) : m_path(path) {}

// The new object is equivalent to the other but has its own address, which matters to
// ImageFile::setFilename.
Filename::Filename(const Filename* other)
{
    if (!other)
        throw NullError();
    m_path = other->m_path;
}

Filename::~Filename() = default;

bool Filename::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "value = \"%s\"\n", m_path.asMultibyte(krString::MultibyteEncoding));
    return true;
}

bool equivalent(const Filename* a, const Filename* b)
{
    if (!a || !b)
        throw NullError();
    return krString::equal(a->asString(), b->asString());
}

// Refusing null here and in setFilename keeps m_filename non-null, and dump dereferences it
// without a check.
ImageFile::ImageFile(Filename* filename) : m_filename(filename)
{
    if (!filename)
        throw NullError();
}

ImageFile::~ImageFile() = default;

void ImageFile::setFilename(Filename* filename)
{
    if (!filename)
        throw NullError();
    // Compares addresses, not paths: a second Filename with the same text still replaces the first
    // and sends Value. Filename has no setter, so an unchanged address means an unchanged path.
    if (filename == m_filename.get())
        return;
    m_filename = filename;
    Message m(this, Message::Value);
    sendMessage(m);
}

bool ImageFile::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedEntity::dump(file, indent, label))
        return false;
    m_filename->dump(file, indent + 1, "ImageFile filename");
    return true;
}

bool equivalent(const ImageFile* a, const ImageFile* b)
{
    // Two nulls are not equivalent either.
    if (!a || !b)
        return false;
    // The images' own names play no part. Both file names are non-null by ImageFile's rule, so
    // this call does not throw NullError.
    return equivalent(a->getFilename(), b->getFilename());
}

}  // namespace krUI
