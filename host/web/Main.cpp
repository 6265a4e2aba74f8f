// The page's main module does nothing until its script calls it.
int main()
{
    return 0;
}
