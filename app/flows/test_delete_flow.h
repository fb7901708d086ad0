// Test and Delete on the open archive. Test writes one line per entry into the output window
// (passed or failed, or cancelled for the entry a Cancel stopped), with a block for damaged
// headers, and shows it. Delete asks first, removes the selected entries through the session,
// names every entry it could not remove and a refused or failed delete in the output window,
// and shows the archive again; the archive file itself goes only when nothing is left in it.
#pragma once

class ExtractFlowContext;

class TTestDeleteFlow {
public:
    explicit TTestDeleteFlow(ExtractFlowContext& context) : context_(context) {}

    void Test();
    void Delete();

private:
    ExtractFlowContext& context_;
};
