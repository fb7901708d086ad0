// The enumerations that cross the boundary between the program and the engine's components.
// Values count from 0 in the order given; stored settings and the window rely on them, so members
// are never reordered. The archive type TArcType lives with type detection (engine/detect).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace norvane {

enum TCompressMethod : uint8_t {
    cmStore, cmDeflate, cmFuse, cmFrozen5, cmFrozen6, cmMsZip, cmLzx, cmQuantum,
    cmUUEncode, cmXXEncode, cmBase64, cmTarred, cmTarGzip
};

enum TDeflateType : uint8_t { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };

enum TSwitch : uint8_t { swAdd, swRefresh, swMove, swDelete, swRead };

// doAllowUndo: deleted source files go to the desktop's trash instead of vanishing.
enum TDeleteOptions : uint8_t { doFinal, doAllowUndo };

enum TztvFileAttr : uint8_t {
    fsZeroAttr, fsReadOnly, fsHidden, fsSysFile, fsVolumeID, fsDirectory, fsArchive,
    fsCompressed, fsEncrypted
};

enum TCpuType : uint8_t { cptAuto, cpt80286, cpt80386, cpt80486 };

enum TOverwriteMode : uint8_t { omOverwrite, omSkip };

enum TStoredDirNames : uint8_t {
    sdNone, sdAbsolute, sdAbsoluteNoDrv, sdAbsoluteNoRoot, sdRelative, sdRelativeStoreStart,
    sdExplorer_Auto, sdExplorer_UserDefineDefaultDir
};

enum TDateAttribute : uint8_t { daFileDate, daSysDate, daMaxFileDate };

enum TCompressionMethod : uint8_t { cmInMemory, cmTempFile };

enum THeaderType : uint8_t { htLocal, htCentral, htEnding, htNone };

enum TExecMethod : uint8_t { emExecuteNoWait, emExecuteAndWait };

enum TOutArcType : uint8_t { tyBh, tyCab, tyLzh, tyZip, tyTar, tyTarGzip, tyJar };

enum TOutArcMethod : uint8_t { amCreateNew, amAddToArc };

enum TGZipExt : uint8_t { exNone, exAppendGZ, exUnderScore };

// A set of enumeration members (the "set of" types of the contract), one bit per member value.
template <typename E>
class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> members) {
        for (E m : members) insert(m);
    }
    constexpr void insert(E m) { bits_ |= bit(m); }
    constexpr void erase(E m) { bits_ &= ~bit(m); }
    constexpr bool contains(E m) const { return (bits_ & bit(m)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr uint32_t bits() const { return bits_; }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr uint32_t bit(E m) { return uint32_t{1} << static_cast<unsigned>(m); }
    uint32_t bits_ = 0;
};

using TztvFileAttrs = EnumSet<TztvFileAttr>;
using THeaderTypeState = EnumSet<THeaderType>;

}  // namespace norvane
