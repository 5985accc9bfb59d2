// A library that exists only to carry a version block for the tests.
extern "C" int verBlockFixture()
{
    return 1;
}
