#include "Kernel/DataModel/GroupCopiedData.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Base/OS/Filename.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"

namespace epKernel {

namespace {

krString::IString copiedDataText(const char* text) { return krString::IString(text, krString::UTF8Encoding); }
std::string copiedDataUtf8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

krString::IString copiedDataNumber(int64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return copiedDataText(buffer);
}

// Identifiers print as signed 64-bit numbers and read back bit for bit.
uint64_t copiedDataParseId(const std::string& text)
{
    return static_cast<uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

kr::Reference<epSupport::XMLDocument> copiedDataDocument()
{
    const krString::IString path = GroupCopiedData::getCopyinfoLogFilename();
    if (path.isEmpty() || !PFFileOperations::getFileStatus(path).exists())
        return kr::Reference<epSupport::XMLDocument>();
    return epSupport::XMLDocument::load(path);
}

}  // namespace

GroupCopiedData::GroupCopiedData() = default;

GroupCopiedData::GroupCopiedData(GroupCopiedData* other)
{
    if (other)
        *this = *other;
}

GroupCopiedData::~GroupCopiedData() = default;

void GroupCopiedData::saving(epSupport::XMLNode&) {}
void GroupCopiedData::saving(epSupport::XMLWriter*) {}
void GroupCopiedData::restoring(epSupport::XMLNode&) {}

krString::IString GroupCopiedData::getCopyinfoLogFilename()
{
    const krString::IString root = PFFileOperations::privateRoot();
    if (root.isEmpty())
        return krString::IString();
    return krOS::Filename::join(root, copiedDataText("OrvelId-CopyInfo"));
}

void GroupCopiedData::writeGroupAttributes(epSupport::XMLWriter* writer) const
{
    std::string related;
    for (uint64_t id : m_relatedGroupIds)
        related += copiedDataUtf8(copiedDataNumber(static_cast<int64_t>(id))) + ";";
    writer->addAttribute(copiedDataText("GroupId"), copiedDataNumber(static_cast<int64_t>(m_groupId)));
    writer->addAttribute(copiedDataText("RelatedGroupIds"), copiedDataText(related.c_str()));
    writer->addAttribute(copiedDataText("GroupName"), m_groupName);
    writer->addAttribute(copiedDataText("GroupType"), copiedDataNumber(m_type));
}

bool GroupCopiedData::save(bool first)
{
    const krString::IString path = getCopyinfoLogFilename();
    if (path.isEmpty())
        return false;
    if (first) {
        kr::Reference<epSupport::XMLWriter> writer = epSupport::XMLWriter::creatWriter(path, true);
        if (writer.isNull() || !writer->isValid())
            return false;
        writer->startDocument(copiedDataText("1.0"), copiedDataText("utf-8"), krString::IString());
        writer->startElement(copiedDataText("CopiedData"), true);
        writer->startElement(copiedDataText("BasicInfo"), false);
        writer->addAttribute(copiedDataText("Filepath"), m_filePath);
        writer->addAttribute(copiedDataText("Filefolder"), m_fileFolder);
        writer->addAttribute(copiedDataText("ProcessId"), copiedDataNumber(m_processId));
        writer->addAttribute(copiedDataText("DocumentId"), m_documentId);
        writer->addAttribute(copiedDataText("GroupType"), copiedDataNumber(m_type));
        writer->endElement();
        writer->addRawString(copiedDataText("\n"));
        writer->startElement(copiedDataText("Group"), false);
        writeGroupAttributes(writer.get());
        saving(writer.get());
        writer->endElement();
        writer->addRawString(copiedDataText("\n"));
        writer->endElement();
        return writer->endDocument() >= 0;
    }
    kr::Reference<epSupport::XMLDocument> document = copiedDataDocument();
    if (document.isNull())
        return false;
    epSupport::XMLNode root = document->getRootNode();
    epSupport::XMLNode node(copiedDataText("Group"), false);
    std::string related;
    for (uint64_t id : m_relatedGroupIds)
        related += copiedDataUtf8(copiedDataNumber(static_cast<int64_t>(id))) + ";";
    node.addAttribute(copiedDataText("GroupId"), copiedDataNumber(static_cast<int64_t>(m_groupId)));
    node.addAttribute(copiedDataText("RelatedGroupIds"), copiedDataText(related.c_str()));
    node.addAttribute(copiedDataText("GroupName"), m_groupName);
    node.addAttribute(copiedDataText("GroupType"), copiedDataNumber(m_type));
    saving(node);
    root.appendChild(&node);
    return document->save(path);
}

bool GroupCopiedData::restore(int index)
{
    kr::Reference<epSupport::XMLDocument> document = copiedDataDocument();
    if (document.isNull())
        return false;
    const kr::vector<epSupport::XMLNode> children = document->getRootNode().getChildren();
    // The basic information first, then one element per group.
    if (index < 0 || children.size() < 2 || index + 1 >= children.size())
        return false;
    const epSupport::XMLNode& basic = children[0];
    epSupport::XMLNode group = children[index + 1];
    m_filePath = basic.getProperty(copiedDataText("Filepath"));
    m_fileFolder = basic.getProperty(copiedDataText("Filefolder"));
    m_processId = std::atoi(copiedDataUtf8(basic.getProperty(copiedDataText("ProcessId"))).c_str());
    m_documentId = basic.getProperty(copiedDataText("DocumentId"));
    m_groupId = copiedDataParseId(copiedDataUtf8(group.getProperty(copiedDataText("GroupId"))));
    m_relatedGroupIds.clear();
    const std::string related = copiedDataUtf8(group.getProperty(copiedDataText("RelatedGroupIds")));
    size_t begin = 0;
    while (begin <= related.size()) {
        const size_t end = related.find(';', begin);
        const std::string piece = related.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!piece.empty())
            m_relatedGroupIds.push_back(copiedDataParseId(piece));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    m_groupName = group.getProperty(copiedDataText("GroupName"));
    m_type = static_cast<EType>(std::atoi(copiedDataUtf8(group.getProperty(copiedDataText("GroupType"))).c_str()));
    restoring(group);
    return true;
}

void GroupCopiedData::getCopiedDataFileInfo(krString::IString& filePath, krString::IString& fileFolder)
{
    kr::Reference<epSupport::XMLDocument> document = copiedDataDocument();
    if (document.isNull())
        return;
    const kr::vector<epSupport::XMLNode> children = document->getRootNode().getChildren();
    if (children.size() < 1)
        return;
    filePath = children[0].getProperty(copiedDataText("Filepath"));
    fileFolder = children[0].getProperty(copiedDataText("Filefolder"));
}

int GroupCopiedData::getCopiedDataNumber()
{
    kr::Reference<epSupport::XMLDocument> document = copiedDataDocument();
    if (document.isNull())
        return 0;
    const int n = document->getRootNode().getChildren().size();
    return n > 0 ? n - 1 : 0;
}

GroupCopiedData::EType GroupCopiedData::getCopiedDataType()
{
    kr::Reference<epSupport::XMLDocument> document = copiedDataDocument();
    if (document.isNull())
        return eNoCopy;
    const kr::vector<epSupport::XMLNode> children = document->getRootNode().getChildren();
    if (children.size() < 1)
        return eNoCopy;
    return static_cast<EType>(std::atoi(copiedDataUtf8(children[0].getProperty(copiedDataText("GroupType"))).c_str()));
}

bool GroupCopiedData::hasInfoOf(EType type)
{
    return getCopiedDataType() == type;
}

void GroupCopiedData::clear()
{
    krString::IString filePath, fileFolder;
    getCopiedDataFileInfo(filePath, fileFolder);
    // The file names the folder: only a private folder of this user's goes.
    if (!fileFolder.isEmpty() && PFFileOperations::isPrivateFolder(fileFolder))
        PFFileOperations::deleteDirectory(fileFolder);
    const krString::IString path = getCopyinfoLogFilename();
    if (!path.isEmpty() && PFFileOperations::getFileStatus(path).exists())
        PFFileOperations::deleteFile(path);
}

}  // namespace epKernel

// ---- the group's part -----------------------------------------------------------------------

namespace epKernel {

void Group::onCopy(GroupCopiedData& data, bool first)
{
    if (first) {
        GroupCopiedData::clear();
        save(true);
    }
    Document* document = getGroupDocument();
    data.m_sourceGroup = this;
    data.m_sourceDocument = document;
    data.m_documentId = document ? document->getDocumentId().asString() : krString::IString();
    data.m_groupId = getId();
    data.m_groupName = getName().isNull() ? krString::IString() : getName().str();
    data.m_processId = static_cast<int32_t>(::getpid());
    data.m_type = isComponent() ? GroupCopiedData::eComponent
                                : (isRootGroup() ? GroupCopiedData::eRootGroup : GroupCopiedData::eGroup);
    if (first) {
        data.m_filePath = krString::IString();
        data.m_fileFolder = krString::IString();
        const krString::IString source = document ? document->getSrcFilename() : krString::IString();
        if (!source.isEmpty() && PFFileOperations::getFileStatus(source).exists()) {
            const krString::IString folder = PFFileOperations::makePrivateFolder("orvelID-Copy");
            if (!folder.isEmpty()) {
                const krString::IString path = krOS::Filename::join(folder, krOS::Filename(source).basename());
                // A copy: the document keeps reading its details from its own file.
                if (PFFileOperations::copyFile(source, path)) {
                    data.m_fileFolder = folder;
                    data.m_filePath = path;
                } else {
                    PFFileOperations::deleteDirectory(folder);
                }
            }
        }
    } else {
        GroupCopiedData::getCopiedDataFileInfo(data.m_filePath, data.m_fileFolder);
    }
    onCopying(data, first);
    data.save(first);
}

}  // namespace epKernel
