// smoke.exe's resources as Windows itself reads them: the version information, the icon at the
// sizes Explorer and the taskbar draw it, and the manifest with its DPI-awareness choice.
// SMOKE_EXE names the program built beside this test.
#include <gtest/gtest.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Looks the name up in the string table for US English (0409) in Unicode (04B0). A missing or
// empty entry gives "", which fails the callers' checks instead of crashing them.
std::string VersionString(const std::vector<char>& block, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) {
    return "";
  }
  return static_cast<const char*>(value);
}

TEST(Resources, VersionInformationNamesTheProductAndItsVersion) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(SMOKE_EXE, &handle);
  ASSERT_GT(size, 0u) << "no version information";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(SMOKE_EXE, 0, size, block.data()));

  // The root query points this into the block rather than copying, so the block must outlive it.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  // The high word holds the major number and the low word the minor: version 1.2 would be
  // 0x00010002. MAKELONG takes the low word first.
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(SMOKE_VERSION_MINOR, SMOKE_VERSION_MAJOR));
  EXPECT_EQ(VersionString(block, "ProductName"), "Smoke");
  EXPECT_EQ(VersionString(block, "ProductVersion"), SMOKE_VERSION);
  EXPECT_NE(VersionString(block, "FileDescription"), "");
}

class ResourceModule : public ::testing::Test {
 protected:
  // The program is mapped as data, so its resources can be read without running its code.
  void SetUp() override {
    module_ = LoadLibraryExA(SMOKE_EXE, nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open " << SMOKE_EXE;
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, so the handle may still be null.
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  HMODULE module_ = nullptr;
};

// The icon drawn as Explorer draws it, over a green background: the corners stay green (the
// disc's outside is transparent) and the middle is the lit, coloured cloud.
struct Drawn {
  // Both are 0x00RRGGBB with the top byte cleared.
  DWORD corner;
  DWORD centre;
};

Drawn DrawIcon(HICON icon, int size) {
  // A 32-bit DIB pixel is 0x00RRGGBB, unlike a COLORREF, which has red in the low byte.
  constexpr DWORD kGreen = 0x0000FF00;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto* pixels = static_cast<DWORD*>(bits);
  std::fill(pixels, pixels + size * size, kGreen);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  // GDI may batch its drawing, so it has to be flushed before the pixels are read straight from
  // memory.
  GdiFlush();
  // The mask drops the top byte, which is no part of the colour. At size 16 the centre is index 8
  // * 16 + 8 = 136.
  const Drawn drawn = {pixels[0] & 0xFFFFFF, pixels[(size / 2) * size + size / 2] & 0xFFFFFF};
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return drawn;
}

TEST_F(ResourceModule, IconIsTheCloudInADiscAtEachSizeWindowsDrawsIt) {
  // Index -1 with no output arrays asks only for the number of icons in the file.
  EXPECT_EQ(ExtractIconExA(SMOKE_EXE, -1, nullptr, nullptr, 0), 1u) << "one icon, for Explorer";
  for (int size : {16, 24, 32, 48, 64, 256}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(
        LoadImageA(module_, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    // GetIconInfo makes new copies of both bitmaps, which the caller must delete apart from the
    // icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size) << "the icon was scaled from another size";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    const Drawn drawn = DrawIcon(icon, size);
    DestroyIcon(icon);
    EXPECT_EQ(drawn.corner, 0x00FF00u) << "the corner is not transparent";
    // Bare background, 0x00FF00, has red + blue = 0 and fails both checks below. A centre of
    // 0x804020 passes: 128 + 32 = 160 is over 120, and green, 64, is under 128.
    const int red = static_cast<int>(drawn.centre >> 16);
    const int green = static_cast<int>((drawn.centre >> 8) & 0xFF);
    const int blue = static_cast<int>(drawn.centre & 0xFF);
    EXPECT_GT(red + blue, 2 * 60) << "the middle is not the lit cloud: " << std::hex
                                  << drawn.centre;
    EXPECT_LT(green, std::max(red, blue)) << "the middle shows the background";
  }
}

// A setting of the manifest's windowsSettings, from the namespace of the Windows release that
// introduced it.
std::wstring ActivationSetting(HANDLE context, const wchar_t* space, const wchar_t* name) {
  // The 64 characters include the terminating zero. A setting that is absent or too long makes the
  // query fail and reads as "(none)", which matches neither expected value.
  wchar_t value[64] = {};
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, context, space, name, value, 64, &written)) {
    return L"(none)";
  }
  return value;
}

// The two DPI settings live in different namespaces, so each must be asked for with its own.
constexpr wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

TEST(Resources, ManifestLoadsAndMakesTheProgramDpiUnaware) {
  ACTCTXA request = {};
  request.cbSize = sizeof request;
  // Without this flag lpResourceName would be ignored.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = SMOKE_EXE;
  // Resource 1 is the manifest Windows uses when it starts an executable.
  request.lpResourceName = MAKEINTRESOURCEA(1);
  HANDLE context = CreateActCtxA(&request);
  // CreateActCtx reports failure with INVALID_HANDLE_VALUE, not null; a malformed manifest ends
  // the test here.
  ASSERT_NE(context, INVALID_HANDLE_VALUE)
      << "Windows would not start the program: error " << GetLastError();
  EXPECT_EQ(ActivationSetting(context, kSettings2005, L"dpiAware"), L"false");
  EXPECT_EQ(ActivationSetting(context, kSettings2016, L"dpiAwareness"), L"unaware");
  ReleaseActCtx(context);
}

}  // namespace
