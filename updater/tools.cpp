#include "tools.h"

#include "platform/os/ExeVersion.h"

#include <stdexcept>

TEXEVersionData GetEXEVersionData(const QString& fileName)
{
    const auto record = ExeVersion::readRecord(fileName);
    if (!record)
        throw std::runtime_error(("The file has no version information: " + fileName).toStdString());
    auto get = [&](const char* name) {
        const auto it = record->find(QString::fromLatin1(name));
        return it == record->end() ? QString() : it->second;
    };
    TEXEVersionData d;
    d.CompanyName = get("CompanyName");
    d.FileDescription = get("FileDescription");
    d.FileVersion = get("FileVersion");
    d.InternalName = get("InternalName");
    d.LegalCopyright = get("LegalCopyright");
    d.LegalTrademarks = get("LegalTrademarks");
    d.OriginalFileName = get("OriginalFileName");
    d.ProductName = get("ProductName");
    d.ProductVersion = get("ProductVersion");
    d.Comments = get("Comments");
    d.PrivateBuild = get("PrivateBuild");
    d.SpecialBuild = get("SpecialBuild");
    return d;
}
