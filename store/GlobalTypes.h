#pragma once
// Small types that the business module, the main window and the planner share.

#include <cstdint>

// The kind of pick list.
enum TAuswahlTyp : std::uint8_t {
    awtNone,
    awtAdresse,
    awtPersonal,
    awtKostenStelle,
    awtKostenArt,
    awtFaktura,
    awtProjekt,
    awtAuftrag,
    awtWerkauftrag,
    awtArt,
    awtMaterial,
    awtSpesen,
    awtKM,
    awtTeam,
    awtLogIn,
};

// The kind of object an entry is booked on.
enum class TObjektTyp : std::uint8_t {
    Auftrag,
    Werkauftrag,
    Projekt,
    Adresse,
    Intern,
    rapAdresse,
    rapAuftrag,
    rapProjekt,
};
