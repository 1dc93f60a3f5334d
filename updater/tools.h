#pragma once
#include <QString>

struct TEXEVersionData {
    QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
        OriginalFileName, ProductName, ProductVersion, Comments, PrivateBuild, SpecialBuild;
};

// The version record of a program file; throws std::runtime_error when the file has none.
TEXEVersionData GetEXEVersionData(const QString& fileName);
