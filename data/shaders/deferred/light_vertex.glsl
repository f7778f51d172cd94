// The vertex stage of every light program: a light arrives as one point of
// four attributes and goes on, untouched, to the geometry stage that turns
// it into the screen area it can reach.
in vec3 POSITION;  // view-space position (a directional light's world direction)
in vec3 NORMAL;    // the type's three parameters
in vec3 COLOR;     // colour times intensity
in vec3 TEXCOORD;  // view-space direction or end point

out vec3 vertexPosition;
out vec3 vertexParameters;
out vec3 vertexColour;
out vec3 vertexDirection;

void main()
{
    vertexPosition = POSITION;
    vertexParameters = NORMAL;
    vertexColour = COLOR;
    vertexDirection = TEXCOORD;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
