// The record of a copied group and the copy-info file that carries copies
// of groups from one document (or process) to another: a copy of the
// document's saved file in a private folder and an XML description of the
// groups copied out of it.
#pragma once

#include <cstdint>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "docframe_export.h"

namespace epSupport {
class XMLNode;
class XMLWriter;
}  // namespace epSupport

namespace epKernel {

class Document;
class Group;

class DOCFRAME_API GroupCopiedData {
public:
    enum EType : int32_t { eContent = 0, eGroup = 1, eRootGroup = 2, eComponent = 3, eNoCopy = 4 };

    GroupCopiedData();
    explicit GroupCopiedData(GroupCopiedData* other);
    GroupCopiedData(const GroupCopiedData& other) = default;
    GroupCopiedData& operator=(const GroupCopiedData& other) = default;
    virtual ~GroupCopiedData();

    // Hooks of derived copy data: attributes of their own per group.
    virtual void saving(epSupport::XMLNode& node);
    virtual void saving(epSupport::XMLWriter* writer);
    virtual void restoring(epSupport::XMLNode& node);

    // The first group of a copy writes a new copy-info file; later ones add
    // their element to it. False when nothing could be written.
    bool save(bool first);
    // The copy's file and group number index; false (nothing changed) when
    // there is no copy-info file or no such group.
    bool restore(int index);

    // Deletes the copy's folder (only a private folder of this user's) and
    // the copy-info file.
    static void clear();
    static void getCopiedDataFileInfo(krString::IString& filePath, krString::IString& fileFolder);
    static int getCopiedDataNumber();
    static bool hasInfoOf(EType type);
    // In the user's own private folder, never a shared name.
    static krString::IString getCopyinfoLogFilename();

    EType m_type = eContent;
    Group* m_sourceGroup = nullptr;
    Document* m_sourceDocument = nullptr;
    uint64_t m_groupId = 0;
    kr::vector<uint64_t> m_relatedGroupIds;
    krString::IString m_documentId;
    int32_t m_reserved = 0;
    int32_t m_processId = 0;
    krString::IString m_filePath;
    krString::IString m_fileFolder;
    krString::IString m_groupName;
    krString::IString m_extra1;
    krString::IString m_extra2;

private:
    static EType getCopiedDataType();
    void writeGroupAttributes(epSupport::XMLWriter* writer) const;
};

}  // namespace epKernel
