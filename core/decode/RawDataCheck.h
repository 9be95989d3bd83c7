#pragma once

#include <QString>

class LibRaw;
class RegularFile;

// Whether the picture data of an opened DNG can hold the picture its tags describe. LibRaw decodes
// whatever is there: data cut short come out as a black or partly black picture with no error.
// No picture is stored in fewer bytes than its size allows: uncompressed data take their bits per
// sample, lossless JPEG at least one bit per sample. Only DNGs are checked, whose compression tag
// means what TIFF says (other makers' files name compression 1 over data that are compressed), and
// only for those two compressions. Cheap: the directory is read again, the picture data are not.
namespace RawDataCheck {

// Why the data cannot hold the picture (too few bytes named, or named beyond the end of the
// file); empty when they can, or when the file is not one this checks.
QString cutShort(LibRaw& raw, const RegularFile& file);

}
