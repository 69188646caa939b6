/*
 * Builds the fixed set of tutorials as data, with each visible text picked from a French and an
 * English literal through the caller's translate function. A small builder turns literal pairs
 * into strings, strings into steps and steps into a tutorial; one function per tutorial feeds it
 * nested braces, and the last function gathers the results in order. All languages are resolved
 * while the list is built, so the result holds finished strings and neither the translate function
 * nor the literals. A change of language therefore shows only in a list built again. The only
 * state shared is the reference to the translate function, which must stay valid until the build
 * ends.
 */
#include "tutorials/builtin_tutorials.h"

#include <initializer_list>

namespace quarv {

namespace {

using T = GuidedTutorialTarget;

// A French text and its English counterpart.
struct Pair {
    // French comes first in every brace pair because the struct is filled by position. Two swapped
    // literals still compile and would hand each text to the translate function as the other
    // language. The pointer owns nothing: it refers to string literals, which live as long as the
    // program, so a Pair can be a temporary.
    const char* french;
    // Needs its own literal even when both words are the same, as in {"Calibration",
    // "Calibration"}. With a single literal in the braces this pointer would be null and the
    // English text would come out as an empty string, without a compile error.
    const char* english;
};

// Holds no text of its own and changes nothing in itself, so one const instance serves all the
// tutorial functions one after the other. The methods build on each other: text() is the single
// place where a language is picked, step() and guided() call it for each part, and tutorial()
// takes the finished steps.
class Builder {
  public:
    // Keeps a reference and no copy, so the argument must outlive the builder: a temporary passed
    // here would be gone before the first call to text(). The explicit keyword stops a translate
    // function from turning silently into a builder when it is passed to one of the tutorial
    // functions.
    explicit Builder(const Translate& tr) : tr_(tr) {}

    // Converts both languages on each call and lets the translate function choose, so no other
    // code here needs to know which language is active. The pair is passed by value, which costs
    // two pointers.
    QString text(Pair pair) const {
        // The literals are decoded as UTF-8 because several hold accents, curly apostrophes or
        // French quotation marks; read as Latin-1, "é" would show as two characters. This needs
        // the source file itself to stay in UTF-8. The argument order, French then English, must
        // match what the translate function expects.
        return tr_(QString::fromUtf8(pair.french), QString::fromUtf8(pair.english));
    }

    // Only the title and the body are required. To give a note without bullet points, the caller
    // has to pass {} for the points first, as the step about saving the project does. A note must
    // be written as Pair{...}: two bare literals in braces do not convert to an optional Pair,
    // whereas they do for the title and the body.
    TutorialStep step(Pair title, Pair body, std::initializer_list<Pair> points = {},
                      std::optional<Pair> note = std::nullopt) const {
        // The named initialisers must follow the order in which TutorialStep declares its fields,
        // or the code does not compile. The points and the note are left at their defaults here
        // and filled below only when given. Inside this function the variable hides the method of
        // the same name.
        TutorialStep step{.title = text(title), .body = text(body)};
        // Keeps the order of the braces, so the bullets appear in the list as written. The array
        // behind the initializer list lives only until the end of the calling expression, which is
        // why each pair is turned into a string here and none is kept for later. An empty list
        // leaves the points empty.
        for (const Pair& point : points) {
            // One translate call per bullet: a step with three bullets and no note makes five
            // calls in all, for the title, the body and the three points.
            step.points.push_back(text(point));
        }
        // Tests whether a note was passed, not whether it has any text. A note made of two empty
        // literals would still be translated and stored.
        if (note) {
            // Dereferencing is valid only behind the test above. Without a note the field keeps
            // the default that TutorialStep gives it.
            step.note = text(*note);
        }
        return step;
    }

    // The target and the location describe the same control twice: the target as a value for the
    // program, the location as words for the reader. Nothing here compares them, so when a button
    // moves or changes its icon, the location texts in both languages have to be edited by hand.
    // Unlike step(), all four arguments are required.
    GuidedTutorialStep guided(Pair title, Pair body, GuidedTutorialTarget target,
                              Pair location) const {
        // The return type gives the braces their meaning, so no type name is needed. As in step(),
        // the names must keep the field order of the struct. Three of the four fields pass through
        // text(); the target does not depend on the language.
        return {
            .title = text(title), .body = text(body), .target = target, .location = text(location)};
    }

    // Both step lists are taken by value and moved on, so the vectors built from the braces at the
    // call are not copied a second time. An empty guided list is accepted. The id and the
    // pictogram are plain literals and not pairs, because they must be the same whatever the
    // language.
    Tutorial tutorial(const char* id, Pair title, Pair summary, const char* pictogram,
                      std::vector<TutorialStep> steps,
                      std::vector<GuidedTutorialStep> guidedSteps) const {
        // The id goes through Latin-1 and not UTF-8, which gives the same result as long as it
        // stays plain ASCII, as all the ids here do. After the two moves the parameters must not
        // be read again, since their contents now belong to the tutorial.
        Tutorial tutorial{.id = QString::fromLatin1(id),
                          .title = text(title),
                          .summary = text(summary),
                          .steps = std::move(steps),
                          .guidedSteps = std::move(guidedSteps)};
        // The icon is set by a call on the finished object, which is why the tutorial needs a name
        // and cannot be returned straight from the braces as guided() does. The name must be plain
        // ASCII, like the id.
        tutorial.setIconPictogram(QString::fromLatin1(pictogram));
        return tutorial;
    }

  private:
    // A reference member also means that the builder cannot be assigned to. It is read on every
    // text() call, so the object it refers to has to live as long as the builder is in use.
    const Translate& tr_;
};

// Two written steps and four guided ones. The guided ones walk along the top bar: new, open and
// save are described as the first, second and third button, then the gear on the right side.
// Putting another button in front of them would make all three ordinals wrong in both languages.
Tutorial gettingStarted(const Builder& b) {
    // The nested braces map by position to the title, the summary, the pictogram, the written
    // steps and the guided steps. This tutorial makes 22 translations: 2 for its own title and
    // summary, 5 for the first step (title, body, three points), 3 for the second (title, body,
    // note) and 3 for each of the four guided steps.
    return b.tutorial(
        "getting_started", {"Premiers pas", "Getting started"},
        {"Creer un projet, se reperer dans le canevas et enregistrer.",
         "Create a project, understand the workspace, and save."},
        "rocket_launch",
        {
            b.step({"Le canevas", "The workspace"},
                   {"Le canevas au centre montre le plateau de mousse et les formes posees dessus.",
                    "The workspace in the centre shows the foam plateau and the shapes placed on "
                    "it."},
                   {{"Molette: zoom autour du pointeur.", "Wheel: zoom around the pointer."},
                    {"Glisser dans le vide: deplacer la vue ou tracer une selection.",
                     "Drag on empty space: move the view or draw a selection."},
                    {"Le panneau de droite montre les reglages de la selection.",
                     "The right panel shows the settings of the selection."}}),
            b.step({"Enregistrer le projet", "Save the project"},
                   {"Le bouton disquette enregistre le projet dans un fichier .quarv avec tous "
                    "ses plateaux et reglages.",
                    "The save button writes the project to a .quarv file with all its plateaus "
                    "and settings."},
                   {},
                   Pair{"Enregistre souvent: l'annulation ne survit pas a la fermeture.",
                        "Save often: undo does not survive closing the window."}),
        },
        {
            b.guided({"Creer un nouveau projet", "Create a new project"},
                     {"Ce bouton se trouve dans la barre du haut, tout a gauche. Il repart d'un "
                      "plateau vide.",
                      "This button is in the top bar, far left. It starts from an empty "
                      "workspace."},
                     T::newProject,
                     {"Barre du haut > premier bouton, icone feuille avec plus.",
                      "Top bar > first button, document-plus icon."}),
            b.guided({"Ouvrir un projet", "Open a project"},
                     {"Ce bouton ouvre un projet enregistre auparavant.",
                      "This button opens a project saved earlier."},
                     T::openProject,
                     {"Barre du haut > deuxieme bouton, icone dossier.",
                      "Top bar > second button, folder icon."}),
            b.guided({"Enregistrer", "Save"},
                     {"Ce bouton enregistre le projet courant.",
                      "This button saves the current project."},
                     T::saveProject,
                     {"Barre du haut > troisieme bouton, icone disquette.",
                      "Top bar > third button, save icon."}),
            b.guided(
                {"Reglages generaux", "General settings"},
                {"La roue dentee ouvre la langue, la machine et les raccourcis clavier.",
                 "The gear opens the language, machine and keyboard shortcut settings."},
                T::settings,
                {"Barre du haut > cote droit > roue dentee.", "Top bar > right side > gear icon."}),
        });
}

// The longest tutorial: an introduction followed by fourteen numbered steps, from the DXF file to
// the G-code. The numbers are typed into the titles and not derived from the position in the list,
// so adding or removing a step means renumbering the later ones in both languages.
Tutorial basic(const Builder& b) {
    // The order of the steps carries meaning. The tool comes in step 8 and the depths and speeds
    // in step 11, because the text says that the diameter, the speeds and the pass depth follow
    // the tool: chosen later, it would replace values already entered. Step 14 leans on step 9 in
    // the same way, as only machined shapes are written. The guided part is much shorter, with
    // three stops: the import button, the Edit tab and the Machining tab. It ends before the
    // export, which is covered only by the written steps.
    return b.tutorial(
        "basic", {"Le basic", "The basic"},
        {"Importer un trace DXF, le modifier, regler l'usinage et exporter le G-code.",
         "Import a DXF trace, edit it, set machining, and export G-code."},
        "route",
        {
            b.step({"Objectif du didacticiel", "Tutorial goal"},
                   {"Ce didacticiel suit le flux de travail le plus courant: partir d'un fichier "
                    "DXF, importer le trace, le renommer, verifier ses valeurs, regler l'usinage, "
                    "choisir un outil, choisir l'operation, puis exporter le fichier G-code.",
                    "This tutorial follows the most common workflow: start from a DXF file, "
                    "import the trace, rename it, check its values, set machining, choose a "
                    "tool, choose the operation, then export the G-code file."},
                   {{"Depart: un fichier DXF contenant un ou plusieurs contours.",
                     "Start: a DXF file containing one or more contours."},
                    {"Arrivee: un fichier G-code pret a etre relu et verifie avant usinage.",
                     "End: a G-code file ready to be reviewed before machining."},
                    {"Panneaux utilises: barre du haut, canevas, onglet Edition, onglet Usinage.",
                     "Areas used: top bar, workspace, Edit tab, Machining tab."}},
                   Pair{"Le G-code doit toujours etre controle par l'utilisateur avant execution "
                        "sur machine.",
                        "G-code must always be checked by the user before running it on a "
                        "machine."}),
            b.step({"1. Importer le fichier DXF", "1. Import the DXF file"},
                   {"Le bouton Importer DXF/SVG ouvre le selecteur de fichiers.",
                    "The Import DXF/SVG button opens the file picker."},
                   {{"Choisis un fichier .dxf ou .svg.", "Choose a .dxf or .svg file."},
                    {"Les cotes du DXF sont lues en millimetres.",
                     "DXF coordinates are read as millimetres."},
                    {"Le trace importe arrive au centre de la vue.",
                     "The imported trace lands in the centre of the view."},
                    {"Le trace importe reste selectionne.", "The imported trace stays selected."}}),
            b.step({"2. Selectionner le trace importe", "2. Select the imported trace"},
                   {"Clique sur le trait du contour pour le selectionner.",
                    "Click the outline of the contour to select it."},
                   {{"La selection s'affiche avec des poignees.", "The selection shows handles."},
                    {"Ctrl + clic ajoute ou retire une forme.",
                     "Ctrl + click adds or removes a shape."},
                    {"Un clic dans le vide vide la selection.",
                     "A click on empty space clears the selection."}}),
            b.step({"3. Ouvrir l'onglet Edition", "3. Open the Edit tab"},
                   {"Dans le panneau de droite, l'onglet Edition montre la forme selectionnee.",
                    "In the right panel, the Edit tab shows the selected shape."},
                   {{"Il faut une forme selectionnee.", "A shape must be selected."},
                    {"Les champs changent selon le type de forme.",
                     "The fields depend on the shape kind."},
                    {"Chaque valeur s'applique a la validation du champ.",
                     "Each value applies when the field is submitted."}}),
            b.step({"4. Modifier le nom du trace", "4. Rename the trace"},
                   {"Le champ Nom donne un nom lisible au trace.",
                    "The Name field gives the trace a readable name."},
                   {{"Le nom apparait sur le canevas si l'affichage des noms est actif.",
                     "The name shows on the workspace when names are displayed."},
                    {"Il sert aussi dans l'onglet Enchainement.",
                     "It is also used in the Sequence tab."},
                    {"Entree valide le nouveau nom.", "Enter confirms the new name."}}),
            b.step({"5. Modifier les valeurs du trace", "5. Edit trace values"},
                   {"Les champs X, Y, rotation et dimensions deplacent et redimensionnent le "
                    "trace.",
                    "The X, Y, rotation and size fields move and resize the trace."},
                   {{"Les valeurs sont en millimetres.", "Values are in millimetres."},
                    {"La virgule et le point sont acceptes.", "Both comma and point are accepted."},
                    {"Un texte qui n'est pas un nombre est ignore.",
                     "Text that is not a number is ignored."},
                    {"Ctrl + Z annule la derniere modification.",
                     "Ctrl + Z undoes the last change."}}),
            b.step({"6. Ouvrir l'onglet Usinage", "6. Open the Machining tab"},
                   {"L’onglet Usinage regroupe l’outil, la profondeur et les paramètres de coupe "
                    "du tracé sélectionné.",
                    "The Machining tab gathers the tool, the depth and the cutting settings of "
                    "the selected trace."},
                   {{"Il se trouve à droite de l’onglet Édition.",
                     "It is to the right of the Edit tab."},
                    {"Les réglages s’appliquent à toutes les formes sélectionnées.",
                     "Settings apply to every selected shape."},
                    {"Les paramètres avancés se déplient en bas de l’onglet.",
                     "Advanced settings unfold at the bottom of the tab."}}),
            b.step({"7. Verifier l'origine G-code", "7. Check the G-code origin"},
                   {"La croix bleue marque l’origine du G-code: le zéro de la machine au "
                    "démarrage du programme.",
                    "The blue cross marks the G-code origin: the machine's zero when the "
                    "program starts."},
                   {{"Le bouton Origine puis un clic sur la grille la déplace.",
                     "The Origin button then a click on the grid moves it."},
                    {"Toutes les coordonnées du fichier sont comptées depuis ce point.",
                     "Every coordinate of the file is measured from this point."},
                    {"Place-la là où tu fais le zéro sur la machine.",
                     "Put it where you set zero on the machine."}},
                   Pair{"Une origine mal placée décale tout l’usinage.",
                        "A misplaced origin shifts the whole job."}),
            b.step({"8. Choisir un outil", "8. Choose a tool"},
                   {"La liste Outil de reference applique un outil du tableau d'outils.",
                    "The Reference tool list applies a tool from the tool library."},
                   {{"Le diametre, les vitesses et la profondeur de passe suivent l'outil.",
                     "Diameter, speeds and pass depth follow the tool."},
                    {"Changer une valeur a la main detache l'outil.",
                     "Changing a value by hand unlinks the tool."},
                    {"Le tableau d'outils se modifie depuis la barre de gauche.",
                     "The tool library is edited from the left toolbar."}}),
            b.step({"9. Activer ou désactiver l’usinage", "9. Enable or disable machining"},
                   {"L’opération « Ne pas usiner » garde la forme sur le plateau sans l’écrire "
                    "dans le G-code.",
                    "The \"Do not machine\" operation keeps the shape on the plateau without "
                    "writing it to the G-code."},
                   {{"Pratique pour les repères et les contours d’aide.",
                     "Handy for marks and helper outlines."},
                    {"La touche G bascule l’usinage des formes sélectionnées.",
                     "The G key toggles machining of the selected shapes."}}),
            b.step({"10. Choisir le type d'operation", "10. Choose the operation type"},
                   {"Le champ Opération d’usinage choisit comment l’outil suit le tracé.",
                    "The Machining operation field chooses how the tool follows the trace."},
                   {{"Contour: l’outil suit le trait.", "Contour: the tool follows the line."},
                    {"Contour intérieur ou extérieur: l’outil reste d’un côté du trait.",
                     "Inside or outside contour: the tool stays on one side of the line."},
                    {"Poche: toute la surface intérieure est évidée.",
                     "Pocket: the whole inner area is cleared."},
                    {"Gravure en V: un outil en V suit le dessin à profondeur variable.",
                     "V-carve: a V-bit follows the drawing at varying depth."}}),
            b.step(
                {"11. Regler les parametres principaux", "11. Set main parameters"},
                {"Les champs principaux decident de la coupe.", "The main fields decide the cut."},
                {{"Profondeur: jusqu'ou l'outil descend.", "Depth: how deep the tool goes."},
                 {"Profondeur de passe: ce que l'outil enleve a chaque tour.",
                  "Pass depth: what the tool removes on each round."},
                 {"Vitesse avance: la vitesse de deplacement en coupe.",
                  "Feed rate: the speed while cutting."},
                 {"Vitesse plongee: la vitesse de descente en Z.",
                  "Plunge rate: the speed going down in Z."},
                 {"Broche ou puissance laser selon l'outil.",
                  "Spindle speed or laser power depending on the tool."}}),
            b.step(
                {"12. Ajuster les options utiles", "12. Adjust useful options"},
                {"Les parametres avances affinent la trajectoire.",
                 "Advanced settings refine the toolpath."},
                {{"Sens de coupe: avalant ou opposition.", "Cut direction: climb or conventional."},
                 {"Sur-epaisseurs: laisser de la matiere pour une finition.",
                  "Allowances: leave material for a finishing pass."},
                 {"Onglets: garder la piece attachee au brut.",
                  "Tabs: keep the part attached to the stock."},
                 {"Options de poche: strategie de remplissage.",
                  "Pocket options: filling strategy."},
                 {"Laisser l'outil en bas: moins de remontees entre les passes.",
                  "Keep tool down: fewer lifts between passes."}}),
            b.step({"13. Visualiser la trajectoire", "13. Preview the toolpath"},
                   {"Le bouton Trajectoires en haut de l’onglet Usinage dessine le chemin de "
                    "l’outil sur le canevas.",
                    "The Toolpaths button at the top of the Machining tab draws the tool's path "
                    "on the workspace."},
                   {{"La bande bleue montre la largeur de l’outil.",
                     "The blue band shows the tool's width."},
                    {"Les marques rouges foncées montrent les remontées en Z.",
                     "Dark red marks show the Z lifts."},
                    {"La vue 3D de la barre de gauche simule l’usinage.",
                     "The 3D view of the left toolbar simulates the job."},
                    {"Vérifie qu’aucune trajectoire ne manque avant l’export.",
                     "Check that no toolpath is missing before exporting."}}),
            b.step({"14. Exporter le fichier G-code", "14. Export the G-code file"},
                   {"Le bouton G-code de la barre du haut ecrit le programme de la machine.",
                    "The G-code button of the top bar writes the machine program."},
                   {{"Seules les formes usinees du plateau actif sont ecrites.",
                     "Only machined shapes of the active plateau are written."},
                    {"L'ordre suit l'onglet Enchainement.", "The order follows the Sequence tab."},
                    {"Avec plusieurs outils, un fichier ou un fichier par outil.",
                     "With several tools, one file or one file per tool."},
                    {"Le chemin du fichier ecrit s'affiche en bas de la fenetre.",
                     "The written file's path shows at the bottom of the window."}},
                   Pair{"Relis le G-code et fais un essai a vide avant de couper.",
                        "Read the G-code and do a dry run before cutting."}),
        },
        {
            b.guided({"Importer le DXF", "Import the DXF"},
                     {"Commence par importer ton fichier DXF avec ce bouton.",
                      "Start by importing your DXF file with this button."},
                     T::importFile,
                     {"Barre du haut > groupe de gauche > bouton Importer DXF/SVG.",
                      "Top bar > left group > Import DXF/SVG button."}),
            b.guided({"Modifier le trace", "Edit the trace"},
                     {"Selectionne le trace, puis renomme-le et ajuste ses valeurs ici.",
                      "Select the trace, then rename it and adjust its values here."},
                     T::inspectorEditTab,
                     {"Panneau droit > Inspecteur > onglet Edition.",
                      "Right panel > Inspector > Edit tab."}),
            b.guided({"Regler l'usinage", "Set machining"},
                     {"Choisis l'outil, l'operation et les profondeurs dans cet onglet.",
                      "Choose the tool, the operation and the depths in this tab."},
                     T::inspectorMachiningTab,
                     {"Panneau droit > Inspecteur > onglet Usinage.",
                      "Right panel > Inspector > Machining tab."}),
        });
}

// Covers adding shapes from the floating toolbar and editing the points of a path. The written
// steps name five kinds of shape, while the guided steps stop at four buttons: the line has none.
Tutorial createContour(const Builder& b) {
    // The locations count buttons: rectangle first, circle second, path fourth and text last. The
    // gap at the third place fits the line in the order "rectangle, circle, line, path and text"
    // of the first step, so that sentence and the ordinals must change together if the toolbar is
    // rearranged. The second step passes {} for its points to reach the note.
    return b.tutorial(
        "create_contour", {"Creer et modifier un contour", "Create and edit a contour"},
        {"Ajouter une forme, la selectionner, puis ajuster sa geometrie.",
         "Add a shape, select it, then adjust its geometry."},
        "polyline",
        {
            b.step({"Ajouter une forme", "Add a shape"},
                   {"La barre flottante en bas du canevas ajoute des formes au plateau actif.",
                    "The floating toolbar at the bottom of the workspace adds shapes to the "
                    "active plateau."},
                   {{"Rectangle, cercle, ligne, path et texte.",
                     "Rectangle, circle, line, path and text."},
                    {"La nouvelle forme arrive au centre de la vue.",
                     "The new shape lands in the centre of the view."},
                    {"Elle recoit l'outil par defaut.", "It receives the default tool."}}),
            b.step({"Modifier les points", "Edit points"},
                   {"Pour un path, la touche E active l'edition des points sur le canevas.",
                    "For a path, the E key turns on point editing on the workspace."},
                   {},
                   Pair{"Suppr retire le point selectionne tant que le path garde assez de "
                        "points.",
                        "Delete removes the selected point while the path keeps enough "
                        "points."}),
        },
        {
            b.guided({"Ajouter un rectangle", "Add a rectangle"},
                     {"Ce bouton ajoute un rectangle.", "This button adds a rectangle."},
                     T::addRectangle,
                     {"Barre flottante en bas du canevas > premier bouton.",
                      "Floating toolbar at the bottom of the workspace > first button."}),
            b.guided({"Ajouter un cercle", "Add a circle"},
                     {"Ce bouton ajoute un cercle.", "This button adds a circle."}, T::addCircle,
                     {"Barre flottante en bas du canevas > deuxieme bouton.",
                      "Floating toolbar at the bottom of the workspace > second button."}),
            b.guided({"Ajouter un path", "Add a path"},
                     {"Ce bouton ajoute un path libre dont on peut editer les points.",
                      "This button adds a free path whose points can be edited."},
                     T::addPath,
                     {"Barre flottante en bas du canevas > quatrieme bouton.",
                      "Floating toolbar at the bottom of the workspace > fourth button."}),
            b.guided({"Ajouter du texte", "Add text"},
                     {"Ce bouton ajoute un texte vectoriel.", "This button adds vector text."},
                     T::addText,
                     {"Barre flottante en bas du canevas > dernier bouton.",
                      "Floating toolbar at the bottom of the workspace > last button."}),
        });
}

// A tour of the right panel with no task to carry out. Its written steps give only a title and a
// body, so their points stay empty and no note is set.
Tutorial inspector(const Builder& b) {
    // The count of four tabs is written out in the summary and again in the first step, and the
    // guided steps have one stop for each tab, in the order the first step names them: Canvas,
    // Edit, Machining, Sequence. A fifth tab would need changes in all three places. The Edit and
    // Machining stops use the same targets and locations as the basic tutorial, with their own
    // titles and bodies, so a renamed tab has to be corrected in both functions.
    return b.tutorial(
        "inspector", {"Inspecteur", "Inspector"},
        {"Vue d'ensemble des quatre onglets du panneau droit.",
         "Overview of the four tabs in the right panel."},
        "tune",
        {
            b.step({"Le panneau de droite", "The right panel"},
                   {"L'inspecteur a quatre onglets: Canevas, Edition, Usinage et Enchainement.",
                    "The inspector has four tabs: Canvas, Edit, Machining and Sequence."}),
            b.step({"Canevas et Edition", "Canvas and Edit"},
                   {"Canevas regle le plateau, la grille et l'affichage; Edition modifie la "
                    "forme selectionnee.",
                    "Canvas sets the plateau, the grid and the display; Edit changes the "
                    "selected shape."}),
            b.step({"Usinage et Enchainement", "Machining and Sequence"},
                   {"Usinage regle l'outil et la coupe; Enchainement ordonne les trajectoires.",
                    "Machining sets the tool and the cut; Sequence orders the toolpaths."}),
        },
        {
            b.guided({"Onglet Canevas", "Canvas tab"},
                     {"Dimensions du plateau, grille et options d'affichage.",
                      "Work area size, grid and display options."},
                     T::inspectorCanvasTab,
                     {"Panneau droit > Inspecteur > onglet Canevas.",
                      "Right panel > Inspector > Canvas tab."}),
            b.guided({"Onglet Edition", "Edit tab"},
                     {"Nom, position, dimensions et groupes de la selection.",
                      "Name, position, size and groups of the selection."},
                     T::inspectorEditTab,
                     {"Panneau droit > Inspecteur > onglet Edition.",
                      "Right panel > Inspector > Edit tab."}),
            b.guided({"Onglet Usinage", "Machining tab"},
                     {"Outil, operation, profondeurs et vitesses.",
                      "Tool, operation, depths and speeds."},
                     T::inspectorMachiningTab,
                     {"Panneau droit > Inspecteur > onglet Usinage.",
                      "Right panel > Inspector > Machining tab."}),
            b.guided({"Onglet Enchainement", "Sequence tab"},
                     {"L'ordre dans lequel les trajectoires sont usinees.",
                      "The order in which the toolpaths are machined."},
                     T::inspectorSequenceTab,
                     {"Panneau droit > Inspecteur > onglet Enchainement.",
                      "Right panel > Inspector > Sequence tab."}),
        });
}

// Repeats in short what the basic tutorial explains at length, then points to the drawings that
// help with checking. Both guided steps lead to exports of the plateau, DXF and PDF, and not to
// the machining controls; this fits the note on checking sizes with the customer.
Tutorial machining(const Builder& b) {
    // The colours in the second step, blue for toolpaths and dark blue for excluded shapes, are
    // plain words with no link to the drawing code. They have to be kept in line with the
    // workspace by hand, as do the arrow and PDF icons named in the locations.
    return b.tutorial(
        "machining", {"Preparer l'usinage", "Prepare machining"},
        {"Regler profondeur, outil, type d'usinage et visualisation.",
         "Set depth, tool, machining type, and preview."},
        "precision_manufacturing",
        {
            b.step({"Reglages essentiels", "Core settings"},
                   {"Chaque forme garde ses propres reglages d'usinage.",
                    "Each shape keeps its own machining settings."},
                   {{"Profondeur et profondeur de passe.", "Depth and pass depth."},
                    {"Outil de reference et diametre.", "Reference tool and diameter."},
                    {"Type d'operation et sens de coupe.", "Operation type and cut direction."}}),
            b.step({"Verifier avant export", "Check before export"},
                   {"Avant d'exporter, affiche les trajectoires et relis l'enchainement.",
                    "Before exporting, show the toolpaths and review the sequence."},
                   {{"Les trajectoires apparaissent en bleu sur le canevas.",
                     "Toolpaths show in blue on the workspace."},
                    {"Les formes exclues de l'usinage sont dessinees en bleu fonce.",
                     "Shapes excluded from machining are drawn in dark blue."}},
                   Pair{"Un DXF ou un PDF du plateau aide a verifier les cotes avec le client.",
                        "A DXF or PDF of the plateau helps check the sizes with the "
                        "customer."}),
        },
        {
            b.guided({"Exporter un DXF", "Export a DXF"},
                     {"Ecrit les formes du plateau dans un fichier DXF.",
                      "Writes the plateau's shapes to a DXF file."},
                     T::exportDxf,
                     {"Barre du haut > groupe de gauche > icone fleche sortante.",
                      "Top bar > left group > outgoing arrow icon."}),
            b.guided({"Exporter une vue PDF", "Export a PDF view"},
                     {"Imprime la vue du plateau dans un fichier PDF.",
                      "Prints the plateau view to a PDF file."},
                     T::exportPdf,
                     {"Barre du haut > groupe de gauche > icone PDF.",
                      "Top bar > left group > PDF icon."}),
        });
}

// Goes from the photo to the calibration in both parts. The guided part starts with the plain file
// import, offered as the other way to bring in a drawing, and this also gives the reader the
// landmark from which the next two buttons are described.
Tutorial cameraDetection(const Builder& b) {
    // The locations form a chain: detection is "right after" the import, and calibration "right
    // after" detection. Moving one button can therefore make the text of the next one wrong as
    // well. The import stop shares its target with the basic tutorial but describes the button by
    // its icon instead of its label, so a change to that button touches two differently worded
    // texts.
    return b.tutorial(
        "camera_detection", {"Detection camera", "Camera detection"},
        {"Capturer une image, detecter les contours et les importer.",
         "Capture an image, detect contours, and import them."},
        "center_focus_strong",
        {
            b.step({"Capture et reglage", "Capture and adjustment"},
                   {"Pose le gabarit sur un fond contraste, prends la photo et ajuste la "
                    "detection.",
                    "Lay the template on a contrasting background, take the photo and adjust "
                    "the detection."},
                   {{"Un eclairage regulier donne des contours plus propres.",
                     "Even lighting gives cleaner contours."},
                    {"Le seuil et le lissage changent les contours trouves.",
                     "Threshold and smoothing change the contours found."}}),
            b.step({"Calibration", "Calibration"},
                   {"La calibration sur un damier convertit les pixels en millimetres.",
                    "Calibration on a chessboard turns pixels into millimetres."}),
        },
        {
            b.guided({"Importer DXF/SVG", "Import DXF/SVG"},
                     {"Un dessin existant s'importe aussi directement.",
                      "An existing drawing can also be imported directly."},
                     T::importFile,
                     {"Barre du haut > groupe de gauche > icone fichier ouvert.",
                      "Top bar > left group > open-file icon."}),
            b.guided({"Detection camera", "Camera detection"},
                     {"Ouvre la capture et la detection des contours d'une photo.",
                      "Opens the capture and contour detection of a photo."},
                     T::contourDetection,
                     {"Barre du haut > juste apres importer DXF/SVG > icone viseur.",
                      "Top bar > right after DXF/SVG import > target icon."}),
            b.guided({"Calibration camera", "Camera calibration"},
                     {"Calibre la camera avec un damier imprime.",
                      "Calibrates the camera with a printed chessboard."},
                     T::cameraCalibration,
                     {"Barre du haut > juste apres detection camera > icone grille.",
                      "Top bar > right after camera detection > grid icon."}),
        });
}

// Explains filing traces and inserting them again. It has a single guided step, which is enough
// because both written steps take place in the one panel that this button opens.
Tutorial contourBank(const Builder& b) {
    // The target T::contourBank and this function share a name without a clash, since the target
    // is always written with its T:: prefix. The location names the left edge of the screen,
    // unlike the other tutorials, whose guided steps point to the top bar, the floating toolbar or
    // the right panel.
    return b.tutorial(
        "contour_bank", {"Banque de contours", "Contour bank"},
        {"Sauvegarder et reutiliser des traces locaux.", "Save and reuse local contours."},
        "inventory_2",
        {
            b.step({"Organiser la banque", "Organize the bank"},
                   {"La banque range les traces dans des dossiers d'un fichier .bqv, avec une "
                    "reference et des champs libres.",
                    "The bank files traces in folders of a .bqv file, with a reference and "
                    "custom fields."}),
            b.step({"Inserer un trace", "Insert a trace"},
                   {"Glisse un trace de la banque sur le canevas, ou insere-le au centre de la "
                    "vue.",
                    "Drag a trace from the bank onto the workspace, or insert it at the centre "
                    "of the view."}),
        },
        {
            b.guided({"Ouvrir la banque", "Open the bank"},
                     {"Ce bouton ouvre et replie le panneau de la banque de contours.",
                      "This button opens and collapses the contour bank panel."},
                     T::contourBank,
                     {"Bord gauche de l'ecran > panneau Banque de contours.",
                      "Left edge of the screen > Contour bank panel."}),
        });
}

// The only tutorial without guided steps: the button that opens the view is described in the first
// written step instead, by its name and its place in the left toolbar.
Tutorial foam3d(const Builder& b) {
    // The empty braces at the end are required, because the guided steps have no default value.
    // They give an empty vector, so code that goes through a tutorial's guided steps must cope
    // with having none and must not read the first one unchecked.
    return b.tutorial(
        "foam_3d", {"Rendu mousse 3D", "3D foam view"},
        {"Visualiser la mousse, ses couleurs et les poches creusees.",
         "Preview the foam, colors, and carved pockets."},
        "view_in_ar",
        {
            b.step({"Ouvrir la vue 3D", "Open the 3D view"},
                   {"Le bouton Rendu mousse 3D de la barre de gauche montre les plateaux en "
                    "volume.",
                    "The 3D foam view button of the left toolbar shows the plateaus in 3D."}),
            b.step({"Lire les couleurs", "Read the colors"},
                   {"Chaque couche de mousse garde sa couleur; les poches creusees laissent "
                    "voir les couches du dessous.",
                    "Each foam layer keeps its color; carved pockets reveal the layers "
                    "below."}),
        },
        {});
}

}  // namespace

// The translate function is called many times before this returns and not afterwards, so the
// caller may discard it once it has the list. Each call builds everything afresh and keeps nothing
// between calls, which makes calling it again the way to get the texts in another language.
std::vector<Tutorial> buildTutorials(const Translate& tr) {
    // Lives only for this call and refers to the caller's function without copying it. That is
    // enough because the tutorials returned hold strings and no link back to the builder.
    const Builder b(tr);
    // The order in these braces is the order of the returned vector, and the functions run in that
    // same order, from left to right. A new tutorial function has to be added here, or its
    // tutorial is not part of the result. Its id should differ from the other eight, which are all
    // distinct today; nothing here checks for duplicates. The elements are copied out of the
    // braces into the vector, so Tutorial has to remain copyable.
    return {gettingStarted(b), basic(b),           createContour(b), inspector(b),
            machining(b),      cameraDetection(b), contourBank(b),   foam3d(b)};
}

}  // namespace quarv
