/* Included before PortAudio's WASAPI host when it is built with MinGW-w64: the COM interfaces,
   the AVRT priority type and the property keys it uses, from MinGW-w64's Windows SDK headers.
   INITGUID makes this one object file define the property keys it refers to. */
#include <windows.h>
#include <mmreg.h>
#include <avrt.h>
#ifndef COBJMACROS
#define COBJMACROS
#endif
#define INITGUID
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <functiondiscoverykeys_devpkey.h>
#include <devicetopology.h>
#undef INITGUID
