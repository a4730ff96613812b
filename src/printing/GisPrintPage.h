#pragma once
// The printed page: the map, the legend box, the logo box, the title, the
// scale and date line and the frames, in that order, placed by the print
// settings (PageLayout.h) in the device pixels of the painter's device.
//
// `printScale` is the scale of the print (a fraction); the map is drawn at
// it and it receives the scale really used. An error in any step is shown
// through `messages` and the page ends as far as it was drawn. Returns
// whether this page is the last one: always, a job has one page.
#include "printing/PageLayout.h"
#include "printing/PrintMapSource.h"

class QPainter;
class QPaintDevice;

namespace gis {
class UserMessages;
}

namespace trakvis {

// The page of a device as the page composition sees it (W, H, resolutions).
PageDevice pageDeviceOf(const QPaintDevice& device);

bool GisPrintPage(QPainter& canvas, const PageDevice& page, int pageNumber, const PrintPageSettings& settings,
                  double& printScale, PrintMapSource& source, gis::UserMessages& messages);

// One print job of one page on `device` (a printer, a PDF writer): the page
// composed as when printing (settings.printing is taken as true). False when
// the device cannot be painted on (said through `messages`) or a step of the
// page failed.
bool printPageOn(QPaintDevice& device, PrintPageSettings settings, double& printScale, PrintMapSource& source,
                 gis::UserMessages& messages);

// The logo printed in the logo box (an SVG of 44 x 7 mm).
QString printLogoResource();

} // namespace trakvis
