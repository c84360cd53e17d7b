// The vertex stage GLSL of a token stream, as the device makes it when a
// vertex shader is created; tools and tests read it without a context.
#include "platform/d3d9/d3d9gl_internal.h"

bool GlShVertexFromTokens(const uint32_t *tokens, D3dTokShader *decoded, std::string *glsl) {
  // The call carries no length: a stream must end within GL_SHADER_TOKENS.
  // Streams from files were checked against their own count before.
  if (!D3dTokDecode(tokens, GL_SHADER_TOKENS, D3DVS_VERSION(1, 1), D3DPS_VERSION(2, 0),
                    decoded) ||
      D3dTokIsPixel(decoded->version))
    return false;
  // Refused as the drivers of vs_1_1 hardware refuse it, so that callers
  // fall back to simpler shaders.
  if (!D3dTokCheckVsLimits(*decoded))
    return false;
  return GlShVertexSource(*decoded, glsl);
}

bool D3dGlVertexShaderGlsl(const uint32_t *tokens, std::string *glsl) {
  glsl->clear();
  if (!tokens)
    return false;
  D3dTokShader decoded;
  return GlShVertexFromTokens(tokens, &decoded, glsl);
}
