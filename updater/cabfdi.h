#pragma once
#include <QString>

// Extracts every file of a cabinet into `targetFolder`, creating the sub-folders that entry names
// carry; 0 on success, -1 on failure. Entry names are checked before anything is written: a
// name that would leave the target folder (absolute, or with "..") fails the whole cabinet.
// Each file is written under a temporary name and renamed into place, with the cabinet's date.
int ExtractCabinet(const QString& cabinetFile, const QString& targetFolder);
