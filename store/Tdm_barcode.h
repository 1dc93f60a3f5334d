#pragma once
// The barcode data module: turns a scanned text into its fields. It holds no state; the program's
// main routine creates the one instance beside the business module.

#include "TBarcodeDaten.h"

#include <QObject>
#include <memory>

class Tdm_barcode : public QObject {
    Q_OBJECT
public:
    explicit Tdm_barcode(QObject* parent = nullptr);
    ~Tdm_barcode() override;

    // The one instance of the process; nullptr before it was created and after it was freed.
    static Tdm_barcode* instance();

    // Parses any text; parts a code lacks stay empty. The caller owns the result.
    std::unique_ptr<TBarcodeDaten> BarcodeSplit(const QString& Barcode) const;
};
