// The sprite texture: one OpenGL texture object, loaded from a JPEG file into a mipmapped
// texture, with a built-in 2 by 2 checkerboard standing in when the file cannot be decoded.
#pragma once

class Texture {
 public:
  Texture();
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Releases any texture held, then generates, binds and parameterises a new one.
  bool Create(const char* name);
  // Deletes the held texture, if any; with none held it makes no call.
  void Release();
  // Binds the held texture to GL_TEXTURE_2D.
  void Bind();
  // Creates the texture and uploads the decoded file (RGB, or grey as alpha when asAlpha), or
  // the checkerboard when the file cannot be decoded. True when the file's image was uploaded.
  bool LoadJpeg(const char* name, bool asAlpha);

  // Zero until a load sets them, as they are in the static g_texture.
  char fileName[64] = {};
  unsigned int textureId;  // the OpenGL name plus one; 0 when no texture is held
  int width = 0;
  int height = 0;
};

// The program's one sprite texture, released at process exit.
extern Texture g_texture;
