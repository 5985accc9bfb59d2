// The gas table of the instrument family: gases a portable multi-gas detector measures, the
// units of their readings and the names of the two text languages.
#include "Velmo32.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// Every text fits the 21-byte buffers the program passes (20 characters and the zero).
constexpr std::size_t MaxText = 20;

struct Entry
{
    const char *german;
    const char *english;
};

constexpr bool fits(const char *text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n <= MaxText;
}

template <std::size_t N>
constexpr bool allFit(const Entry (&table)[N])
{
    for (const Entry &e : table) {
        if (!fits(e.german) || !fits(e.english))
            return false;
    }
    return true;
}

// Texts are Windows-1252: \xE4 is a-umlaut, \xB3 superscript three, \xB5 micro, \260 (octal,
// so that the following letter stays a letter) degree, \xB7 middle dot.
// clang-format off

// Indexed by gas number; 0 is "no gas".
constexpr Entry Gases[] = {
    { "", "" }, // 0
    { "Sauerstoff", "Oxygen" }, // 1
    { "Methan", "Methane" }, // 2
    { "Propan", "Propane" }, // 3
    { "Butan", "Butane" }, // 4
    { "Pentan", "Pentane" }, // 5
    { "Hexan", "Hexane" }, // 6
    { "Nonan", "Nonane" }, // 7
    { "Wasserstoff", "Hydrogen" }, // 8
    { "Kohlenmonoxid", "Carbon monoxide" }, // 9
    { "Schwefelwasserstoff", "Hydrogen sulphide" }, // 10
    { "Kohlendioxid", "Carbon dioxide" }, // 11
    { "Stickstoffdioxid", "Nitrogen dioxide" }, // 12
    { "Stickstoffmonoxid", "Nitric oxide" }, // 13
    { "Schwefeldioxid", "Sulphur dioxide" }, // 14
    { "Ammoniak", "Ammonia" }, // 15
    { "Chlor", "Chlorine" }, // 16
    { "Blaus\xE4ure", "Hydrogen cyanide" }, // 17
    { "Phosphin", "Phosphine" }, // 18
    { "Ozon", "Ozone" }, // 19
    { "Chlordioxid", "Chlorine dioxide" }, // 20
    { "Chlorwasserstoff", "Hydrogen chloride" }, // 21
    { "Ethylenoxid", "Ethylene oxide" }, // 22
    { "VOC (PID)", "VOC (PID)" }, // 23
    { "Isobutylen", "Isobutylene" }, // 24
    { "Ethanol", "Ethanol" }, // 25
    { "Methanol", "Methanol" }, // 26
    { "Aceton", "Acetone" }, // 27
    { "Toluol", "Toluene" }, // 28
    { "Benzol", "Benzene" }, // 29
    { "Xylol", "Xylene" }, // 30
    { "Ethylen", "Ethylene" }, // 31
    { "Acetylen", "Acetylene" }, // 32
    { "Isobutan", "Isobutane" }, // 33
    { "Heptan", "Heptane" }, // 34
    { "Octan", "Octane" }, // 35
    { "Fluorwasserstoff", "Hydrogen fluoride" }, // 36
    { "Arsin", "Arsine" }, // 37
    { "Silan", "Silane" }, // 38
    { "Phosgen", "Phosgene" }, // 39
    { "Formaldehyd", "Formaldehyde" }, // 40
    { "Fluor", "Fluorine" }, // 41
    { "Distickstoffmonoxid", "Nitrous oxide" }, // 42
    { "Tetrahydrothiophen", "Tetrahydrothiophene" }, // 43
    { "Methylmercaptan", "Methyl mercaptan" }, // 44
    { "Brennbare Gase", "Combustible gases" }, // 45
    { "Temperatur", "Temperature" }, // 46
    { "Luftfeuchte", "Humidity" }, // 47
    { "Luftdruck", "Air pressure" }, // 48
    { "Stickoxide", "Nitrogen oxides" }, // 49
    { "K\xE4ltemittel R134a", "Refrigerant R134a" }, // 50
};

// Indexed by unit number; 0 is "no unit". The numbers after the last real unit are reserved:
// their text is their own number, which tells the program to leave them out of unit lists.
// Keeping the reserved numbers behind the real ones lets a list position equal its unit number.
constexpr Entry Units[] = {
    { "", "" }, // 0
    { "ppm", "ppm" }, // 1
    { "ppb", "ppb" }, // 2
    { "%UEG", "%LEL" }, // 3
    { "Vol.-%", "%Vol" }, // 4
    { "mg/m\xB3", "mg/m\xB3" }, // 5
    { "\xB5g/m\xB3", "\xB5g/m\xB3" }, // 6
    { "%", "%" }, // 7
    { "\260C", "\260C" }, // 8
    { "\260F", "\260F" }, // 9
    { "%rF", "%RH" }, // 10
    { "hPa", "hPa" }, // 11
    { "mbar", "mbar" }, // 12
    { "kPa", "kPa" }, // 13
    { "ppm\xB7m", "ppm\xB7m" }, // 14
    { "UEG\xB7m", "LEL\xB7m" }, // 15
    { "mA", "mA" }, // 16
    { "mV", "mV" }, // 17
    { "ppm\xB7h", "ppm\xB7h" }, // 18
};

// clang-format on
constexpr unsigned ReservedUnits = 5; // 19 to 23
constexpr unsigned UnitCount = std::size(Units) + ReservedUnits;

constexpr Entry Languages[] = {
    { "Deutsch", "English" },
};

static_assert(allFit(Gases) && allFit(Units) && allFit(Languages));

// Copies text into buf, cut to size - 1 bytes, always terminated when there is any room.
void copyOut(const char *text, char *buf, std::size_t size)
{
    if (buf == nullptr || size == 0)
        return;
    std::size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

void numberOut(unsigned number, char *buf, std::size_t size)
{
    char text[12] = {};
    std::to_chars(text, text + sizeof text - 1, number);
    copyOut(text, buf, size);
}

template <std::size_t N>
void entryOut(const Entry (&table)[N], uint16_t lang, unsigned index, char *buf, std::size_t size)
{
    if (index < N)
        copyOut(lang == 0 ? table[index].german : table[index].english, buf, size);
    else
        numberOut(index, buf, size);
}

} // namespace

extern "C" {

void VelmoLanguageName(uint16_t Lang, char *Buf, uint16_t Size)
{
    copyOut(Lang == 0 ? Languages[0].german : Languages[0].english, Buf, Size);
}

void VelmoGasName(uint16_t Lang, uint16_t GasNo, char *Buf, uint32_t Size)
{
    entryOut(Gases, Lang, GasNo, Buf, Size);
}

void VelmoUnitText(uint16_t Lang, uint16_t Index, char *Buf, uint32_t Size)
{
    entryOut(Units, Lang, Index, Buf, Size);
}

uint32_t VelmoUnitCount(void)
{
    return UnitCount;
}

} // extern "C"
