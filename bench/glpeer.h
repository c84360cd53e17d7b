// The plain OpenGL program a device benchmark sets beside the device: one
// shader pair with the attribute and output names its peer uses (a_pos,
// a_color, a_uv; o_color), built on the device's own context.
#pragma once

#include "platform/d3d9/d3d9gl_internal.h"

inline GLuint BenchGlPeerProgram(const char *vertexText, const char *fragmentText) {
  GLuint program = gl.CreateProgram();
  for (int i = 0; i < 2; i++) {
    GLuint shader = gl.CreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const char *text = i ? fragmentText : vertexText;
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    gl.AttachShader(program, shader);
    gl.DeleteShader(shader);
  }
  gl.BindAttribLocation(program, 0, "a_pos");
  gl.BindAttribLocation(program, 1, "a_color");
  gl.BindAttribLocation(program, 2, "a_uv");
  gl.BindFragDataLocation(program, 0, "o_color");
  gl.LinkProgram(program);
  return program;
}
