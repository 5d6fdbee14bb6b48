// Linked as the programs are, so that the build can read what they load.
int main()
{
    return 0;
}
